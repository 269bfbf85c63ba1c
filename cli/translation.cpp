/*
 * Picks the user's message language from the environment and loads its catalogue into the
 * application. messageLanguages() turns the locale variables into an ordered list, and
 * installTranslation() walks that list until one catalogue loads. An empty list means that the
 * source texts, which are English, stay as they are.
 */
#include "cli/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QProcessEnvironment>
#include <QTranslator>

namespace {

// "zh_CN.UTF-8@x" -> "zh_CN": the part a catalogue's name holds.
QString languageOf(const QString &locale)
{
    QString l = locale;
    l = l.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0);
    return l;
}

// The codeset is cut off first, so "C.UTF-8" counts as C.
bool isC(const QString &locale)
{
    const QString l = languageOf(locale);
    return l == QLatin1String("C") || l == QLatin1String("POSIX");
}

} // namespace

QStringList messageLanguages(const QStringList &environment)
{
    // The '=' belongs to the prefix, so a search for LANG does not stop at LANGUAGE. A variable
    // that is absent and one set to nothing both come back empty.
    const auto value = [&environment](const char *name) {
        const QString prefix = QLatin1String(name) + QLatin1Char('=');
        for (const QString &entry : environment)
            if (entry.startsWith(prefix))
                return entry.mid(prefix.size());
        return QString();
    };
    QString locale;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = value(name);
        // An empty variable counts as unset: with "LC_ALL=" and "LANG=zh_CN.UTF-8" the locale
        // comes from LANG.
        if (!locale.isEmpty())
            break;
    }
    if (locale.isEmpty() || isC(locale))
        return {};
    QStringList asked = value("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The locale itself goes last, as the fallback behind LANGUAGE. With LANGUAGE "fr:en" and LANG
    // "zh_CN.UTF-8", the loop below keeps "fr" and stops at "en", so zh_CN is not tried.
    asked << locale;
    QStringList out;
    for (const QString &l : asked) {
        if (languageOf(l) == QLatin1String("en") || languageOf(l).startsWith(QLatin1String("en_")))
            break;
        if (!isC(l))
            out << l;
    }
    return out;
}

QStringList messageLanguages()
{
    return messageLanguages(QProcessEnvironment::systemEnvironment().toStringList());
}

QString installTranslation(const QString &name)
{
    const QDir bin(QCoreApplication::applicationDirPath());
    // Installed, or a program in a folder of the build tree; a program at
    // the top of the build tree has the folder beside it.
    QString folder = bin.absoluteFilePath(QStringLiteral("../share/rfidtool/translations"));
    if (!QDir(folder).exists())
        folder = bin.absoluteFilePath(QStringLiteral("share/rfidtool/translations"));
    for (const QString &language : messageLanguages()) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        // Tries zh_CN, then zh, as QLocale names the language's forms.
        if (translator->load(QLocale(languageOf(language)), name, QStringLiteral("_"), folder)) {
            // Qt does not take ownership here; the application object, given as parent above,
            // keeps the translator alive while its texts are in use.
            QCoreApplication::installTranslator(translator);
            return languageOf(language);
        }
        // Without this, each failed try would stay with the application until it ends.
        delete translator;
    }
    return QString();
}

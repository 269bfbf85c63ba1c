// The language of rfidctl's and rfidsim's messages, chosen by the locale as
// gettext chooses it for every other program on the system: LC_ALL, then
// LC_MESSAGES, then LANG name the locale; C and POSIX (any codeset) mean
// English, and then LANGUAGE is not read; otherwise LANGUAGE, a list such
// as "zh_CN:en", comes first. English is the language of the sources, so an
// "en" anywhere in the list ends the search.
#pragma once

#include <QString>
#include <QStringList>

// The languages asked for, most wanted first, each as the locale names it
// ("zh_CN.UTF-8"); empty for English. From the environment given, or this
// process's.
QStringList messageLanguages();
QStringList messageLanguages(const QStringList &environment);

// Installs the catalogue `name` (rfidctl, rfidsim: NAME_LANGUAGE.qm, made by
// lrelease) of the first language asked for that has one; nothing when
// English comes first or none has one. The catalogues are in
// share/rfidtool/translations beside the program's bin folder: the
// installed layout, which the build tree copies (for a program at the top
// of the build tree, share/ is beside the program itself). Call it once the
// application object exists. Returns the language installed, or empty.
QString installTranslation(const QString &name);

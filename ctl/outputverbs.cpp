// rfidctl display | voice | tts | relay: the window's output commands from
// options, made by the protocol's builders as the window's are. Fire and
// forget: readers do not answer.
#include "ctl/arguments.h"
#include "ctl/output.h"
#include "ctl/sockets.h"
#include "ctl/verbs.h"

#include "protocol/defaults.h"
#include "protocol/outputs.h"
#include "protocol/texts.h"

namespace {

// Only marked for translation here: the constant is set up before a translator can be installed,
// so declare() looks the text up with Ctl::tr at run time.
const char kFireAndForget[] = QT_TRANSLATE_NOOP("rfidctl", "Fire and forget: the readers do not answer. Exit: 0 sent, "
                                                         "1 the socket refused it, 2 bad usage (nothing sent), 3 socket.");

// What every output verb takes, and the settings it reads from them.
struct OutputOptions
{
    CommonOptions common;
    TargetOptions target;
    QCommandLineOption text{QStringLiteral("text"),
                            Ctl::tr("Display text (GBK): display 34 characters at most, voice 36 bytes in GBK, "
                                           "tts 34 bytes (a Chinese character takes 2); a longer one is refused."),
                            QStringLiteral("TEXT"), Texts::welcome()};
    // The default is handed over as text, like a typed value, so read() puts both through the same
    // parseInt and the same range.
    QCommandLineOption beep{QStringLiteral("beep"), Ctl::tr("Beep pattern 0 to 11 (default %1).").arg(Defaults::kBeepPattern),
                            QStringLiteral("N"), QString::number(Defaults::kBeepPattern)};
    QCommandLineOption delay{QStringLiteral("display-delay"),
                             Ctl::tr("Display delay 0 to 255 (default %1).").arg(Defaults::kDisplayDelay),
                             QStringLiteral("N"), QString::number(Defaults::kDisplayDelay)};
    QCommandLineOption relayDelay{QStringLiteral("relay-delay"),
                                  Ctl::tr("Relay delay 0 to 65535 (default %1).").arg(Defaults::kRelayDelay),
                                  QStringLiteral("N"), QString::number(Defaults::kRelayDelay)};
    QCommandLineOption volume{QStringLiteral("volume"),
                              Ctl::tr("Voice volume 0 to 25, sent capped at 16 (default %1).").arg(Defaults::kVolume),
                              QStringLiteral("N"), QString::number(Defaults::kVolume)};
    QCommandLineOption tts{QStringLiteral("tts-text"),
                           Ctl::tr("Text to speak (GBK): with its volume tag \"[vN]\" 255 bytes at most."),
                           QStringLiteral("TEXT"), Texts::welcome()};
    QCommandLineOption relay{QStringLiteral("relay"),
                             Ctl::tr("Relay 1 to 8, or 0 for all (default %1).").arg(Defaults::kRelayNumber),
                             QStringLiteral("N"), QString::number(Defaults::kRelayNumber)};

    // Filled by declare() and by what a verb adds itself. Every option has to be in it before
    // read(), which parses the command line.
    QCommandLineParser p;
    // Tells read() that --relay-delay was added: QCommandLineParser warns and returns an empty
    // string for an option it does not know, and parseInt would get that.
    bool hasRelayDelay = false;
    Format format = Format::Human;
    Destination to;
    quint16 device = 0;
    // What the options set of the command, as the frame carries it.
    quint8 beepPattern = 0;
    quint8 displayDelay = 0;
    quint16 relayDelayValue = 0;

    // The options every output verb has, and those of a display.
    void declare(const char *what, bool withDisplay)
    {
        common.addTo(p, false, true);
        target.addTo(p);
        if (withDisplay) {
            p.addOption(text);
            p.addOption(beep);
            p.addOption(delay);
        }
        p.setApplicationDescription(Ctl::tr(what) + QLatin1Char('\n') + Ctl::tr(kFireAndForget));
    }
    // Parses, then reads the target, the device number and the display's settings.
    void read(const Verb &verb, const QStringList &args, bool withDisplay)
    {
        // Parsing comes first, since each p.value() below needs a parsed command line.
        parseVerb(p, args, verb);
        startRecording(common.recording.read(p));
        format = formatOf(p, common);
        to = parseTo(p.value(target.to), QStringLiteral("--to"));
        device = parseDevice(p.value(target.device), QStringLiteral("--device"));
        if (withDisplay) {
            // The ranges named here and below, 0 to 11 and 0 to 255, fit a quint8, so the casts
            // lose nothing. A wider range would need a wider field too.
            beepPattern = quint8(parseInt(p.value(beep), QStringLiteral("--beep"), 0, 11));
            displayDelay = quint8(parseInt(p.value(delay), QStringLiteral("--display-delay"), 0, 255));
        }
        if (hasRelayDelay)
            relayDelayValue = quint16(parseInt(p.value(relayDelay), QStringLiteral("--relay-delay"), 0, 65535));
    }
    void addRelayDelay()
    {
        // Has to run before read(): an option added after parsing is not recognized on the command
        // line.
        p.addOption(relayDelay);
        hasRelayDelay = true;
    }
    // What goes into the frame. checkFits() measures the text as typed instead, so a verb calls it
    // before it builds a frame from this.
    QString padded() const { return paddedDisplayText(p.value(text)); }

    // The window cuts a text longer than the display silently; here it is
    // refused, the limit named, so that nobody finds half a message on a
    // reader. `bytes`: the limit counts GBK bytes, else characters.
    void checkFits(int limit, bool bytes, const QString &kind) const
    {
        const QString t = p.value(text);
        const std::optional<QByteArray> gbk = encodeGbk(t);
        if (!gbk)
            return;   // refused by the builder, in the window's words
        // The two counts differ for Chinese: two such characters and "ab" are 4 characters but 6
        // bytes in GBK. A text exactly at the limit passes.
        const int size = bytes ? gbk->size() : t.size();
        if (size > limit)
            refuse((bytes ? Ctl::tr("--text: %1 bytes in GBK; the display of %2 shows %3: shorten it")
                          : Ctl::tr("--text: %1 characters; the display of %2 shows %3: shorten it"))
                       .arg(size)
                       .arg(kind)
                       .arg(limit));
    }

    // Returns the exit code of the verb. The caller builds the frame in the argument, so a frame
    // that is refused ends the verb before a socket is opened.
    int send(const QByteArray &frame)
    {
        // Declared before the outlet that uses its descriptor, so it is destroyed after it.
        BoundSocket socket;
        openSocket(socket, parseBind(p.value(common.bind), 0));
        SocketOutlet out(socket.fd, format);
        // Success means that the socket took the datagram, not that a reader received it: nothing
        // is waited for.
        if (!sendAndLog(out, frame, to)) {
            Out::note(Ctl::tr("the socket refused the datagram to %1").arg(to.text()));
            return Exit::kFailed;
        }
        return Exit::kOk;
    }
};

} // namespace

// The order matters here and in the verbs below: declare, add further options, read, check, then
// send. checkFits() and the builder's arguments use what read() has parsed and stored.
int displayVerb(const Verb &verb, const QStringList &args)
{
    OutputOptions o;
    o.declare(QT_TRANSLATE_NOOP("rfidctl", "Shows a text with a beep pattern (5A)."), true);
    o.read(verb, args, true);
    noPositionals(o.p, verb.nameText());
    // This limit counts characters, not bytes: with the 34 the help names, 34 Chinese characters
    // pass although they take 68 bytes in GBK.
    o.checkFits(kDisplayBeepChars, false, QStringLiteral("5A"));
    return o.send(frameOrRefuse(displayBeepFrame(o.device, o.beepPattern, o.displayDelay, o.padded())));
}

int voiceVerb(const Verb &verb, const QStringList &args)
{
    OutputOptions o;
    o.declare(QT_TRANSLATE_NOOP("rfidctl", "Shows a text, plays the voice prompts 55 41 53 and switches all relays on (5B)."),
              true);
    // Between declare() and read(), so that the option is parsed and relayDelayValue is set for
    // the frame.
    o.addRelayDelay();
    o.read(verb, args, true);
    noPositionals(o.p, verb.nameText());
    // Counted in GBK bytes: with the 36 the help names, 18 Chinese characters just fit and 19 are
    // refused.
    o.checkFits(kDisplayFieldBytes, true, QStringLiteral("5B"));
    return o.send(
        frameOrRefuse(displaySpeakFrame(o.device, o.beepPattern, o.relayDelayValue, o.displayDelay, o.padded())));
}

int ttsVerb(const Verb &verb, const QStringList &args)
{
    OutputOptions o;
    o.declare(QT_TRANSLATE_NOOP("rfidctl", "Shows a text, speaks the TTS text and switches all relays on (5C)."), true);
    o.addRelayDelay();
    o.p.addOption(o.volume);
    o.p.addOption(o.tts);
    o.read(verb, args, true);
    noPositionals(o.p, verb.nameText());
    // Covers --text only. The text to speak goes to the builder as typed, without a check of its
    // length here.
    o.checkFits(kTtsDisplayBytes, true, QStringLiteral("5C"));
    // Takes 0 to 25 and passes the number on unchanged; a value such as 20 is not capped in this
    // function.
    const int volume = parseInt(o.p.value(o.volume), QStringLiteral("--volume"), 0, 25);
    return o.send(frameOrRefuse(displayTtsFrame(o.device, o.beepPattern, o.relayDelayValue, o.displayDelay, volume,
                                                o.padded(), o.p.value(o.tts))));
}

int relayVerb(const Verb &verb, const QStringList &args)
{
    OutputOptions o;
    // The false here and in read() belong together: read() with true would ask for display options
    // that were never declared.
    o.declare(QT_TRANSLATE_NOOP("rfidctl", "Switches a relay, or all of them, on or off (78)."), false);
    o.addRelayDelay();
    o.p.addOption(o.relay);
    o.p.addPositionalArgument(QStringLiteral("on|off"), Ctl::tr("Switch on or off."));
    o.read(verb, args, false);
    const QStringList pos = o.p.positionalArguments();
    // Exactly one word, in lower case: "ON" is refused. The lines below take pos.first(), which
    // needs a list that is not empty, so they count on refuse() not returning.
    if (pos.size() != 1 || (pos.first() != QLatin1String("on") && pos.first() != QLatin1String("off")))
        refuse(Ctl::tr("relay: say on or off (rfidctl relay --help)"));
    const int relay = parseInt(o.p.value(o.relay), QStringLiteral("--relay"), 0, 8);
    const bool on = pos.first() == QLatin1String("on");
    // relayCode() folds the relay number, 0 for all, and the direction into the one value that the
    // frame takes.
    return o.send(relayFrame(o.device, relayCode(on, relay), o.relayDelayValue));
}

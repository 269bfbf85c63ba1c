// rfidctl's words for people, in the user's language (cli/translation.h):
// Ctl::tr() for what only people read, Ctl::both() for a message that also
// goes into JSON or CSV, where it stays English (cli/phrase.h). Their
// catalogue is translations/rfidctl_*.ts, context "rfidctl".
#pragma once

#include "cli/phrase.h"

#include <QCoreApplication>

struct Ctl
{
    Q_DECLARE_TR_FUNCTIONS(rfidctl)

public:
    // lupdate takes both() for tr() (translations/update.sh tells it so).
    static Phrase both(const char *source, const char *disambiguation = nullptr)
    {
        return Phrase(QString::fromUtf8(source), tr(source, disambiguation));
    }
};

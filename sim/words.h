// rfidsim's words for people, in the user's language (cli/translation.h):
// Sim::tr() for what only people read, Sim::both() for a message that also
// goes into JSON, where it stays English (cli/phrase.h). Their catalogue is
// translations/rfidsim_*.ts, context "rfidsim". The simulator's own JSON
// lines (its events) are for programs and stay English.
#pragma once

#include "cli/phrase.h"

#include <QCoreApplication>

struct Sim
{
    Q_DECLARE_TR_FUNCTIONS(rfidsim)

public:
    // lupdate takes both() for tr() (translations/update.sh tells it so).
    static Phrase both(const char *source, const char *disambiguation = nullptr)
    {
        return Phrase(QString::fromUtf8(source), tr(source, disambiguation));
    }
};

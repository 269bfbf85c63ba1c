// How a verb ends early: a refusal or a failure, thrown where it is found
// and caught once in runCtl(), which prints the message (unless empty) and
// exits with the code (cli/cli.h's Exit).
#pragma once

#include <QString>

struct CtlError
{
    int code;
    QString message;
};

// Bad usage (Exit::kUsage): nothing was sent.
[[noreturn]] void refuse(const QString &message);

/*
 * Turns a message into the exception that ends a verb as bad usage.
 */
#include "ctl/errors.h"

#include "cli/cli.h"

void refuse(const QString &message)
{
    throw CtlError{Exit::kUsage, message};
}

/*
 * The thread emits sig once with a null string, then ends.
 */
#include "ui/mydialog.h"

void MyDialog::run()
{
    emit sig(QString());
}

#include "ui/edituithread.h"

void MyDialog::run()
{
    emit sig(QString());
}

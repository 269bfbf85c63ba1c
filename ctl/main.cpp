// rfidctl: commission and test a whole site of readers from the command line.
#include "ctl/verbs.h"

int main(int argc, char **argv)
{
    return runCtl(argc, argv);
}

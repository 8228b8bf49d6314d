// The main of the model tests: no display, no window.

#include "TestSupport.h"

int main (int argc, char** argv)
{
    return wavebay::test::runAllTests (argc, argv);
}

// The quorbel executable: the process entry of the program's module and application.
#include "app/shell/MainModule.h"

int main(int argc, char** argv) { return app::RunMain(argc, argv); }

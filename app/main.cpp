#include "form1.h"

#include "files/jpegmodule.h"
#include "game/spel.h"
#include "toolkit/application.h"

int main(int argc, char* argv[]) {
    PreferX11();
    TApplication application(argc, argv);
    // Before the window: its background is a JPEG, and so are the card backs.
    StartJPEGModule();
    application.CreateForm(Form1);
    application.Run();

    application.DestroyForms();
    SpelAfsluiten();
    StopJPEGModule();
    return 0;
}

#include "apps/orvid/OrvidApp.h"

int main(int argc, char** argv)
{
    COrvidApp app(argc, argv);
    return app.Run();
}

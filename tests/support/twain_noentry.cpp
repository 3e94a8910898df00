// A library with the manager's file name but without its entry point.
extern "C" __attribute__((visibility("default"))) int NotTheManagerEntry()
{
    return 0;
}

// A library that the module tests' child loads with dlopen.
extern "C" int KestroveTestPlugin()
{
    return 42;
}

// sq script.nut [args...]: runs a script with the standard libraries registered. The script
// gets the arguments as strings in `vargv`. Output of print goes to stdout and of error (and
// the error handlers) to stderr, both as UTF-8. Exit code 0 on success, 1 on any error.
#include "squirrel.h"
#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Arguments and paths arrive as UTF-8.
std::u16string Widen(const char *s)
{
    SQInteger len = SQInteger(std::strlen(s));
    std::u16string out(size_t(sqstd_fromutf8(nullptr, 0, s, len)) + 1, u'\0');
    sqstd_fromutf8(out.data(), SQInteger(out.size()), s, len);
    out.pop_back();
    return out;
}

void WriteUtf8(FILE *f, const SQChar *s, SQInteger len)
{
    std::string out(size_t(sqstd_toutf8(nullptr, 0, s, len)) + 1, '\0');
    sqstd_toutf8(out.data(), SQInteger(out.size()), s, len);
    std::fwrite(out.data(), 1, out.size() - 1, f);
}

void Emit(FILE *f, const SQChar *format, va_list args)
{
    SQChar small[512];
    va_list again;
    va_copy(again, args);
    SQInteger n = sqstd_vformatwide(small, SQInteger(sizeof small / sizeof small[0]), format, args);
    if (n < SQInteger(sizeof small / sizeof small[0])) {
        WriteUtf8(f, small, n);
    } else {
        std::vector<SQChar> big(size_t(n) + 1);
        sqstd_vformatwide(big.data(), n + 1, format, again);
        WriteUtf8(f, big.data(), n);
    }
    va_end(again);
}

void PrintOut(HSQUIRRELVM, const SQChar *format, ...)
{
    va_list args;
    va_start(args, format);
    Emit(stdout, format, args);
    va_end(args);
}

void PrintErr(HSQUIRRELVM, const SQChar *format, ...)
{
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    Emit(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}

int Run(HSQUIRRELVM v, int argc, char **argv)
{
    sq_pushroottable(v);
    sqstd_register_bloblib(v);
    sqstd_register_iolib(v);
    sqstd_register_systemlib(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sqstd_seterrorhandlers(v);

    FILE *probe = std::fopen(argv[1], "rb");
    if (!probe) {
        std::fprintf(stderr, "sq: cannot open '%s'\n", argv[1]);
        return 1;
    }
    std::fclose(probe);
    std::u16string path = Widen(argv[1]);
    if (SQ_FAILED(sqstd_loadfile(v, path.c_str(), SQTrue)))
        return 1; // the compile-error handler has reported it
    sq_pushroottable(v);
    for (int i = 2; i < argc; ++i)
        sq_pushstring(v, Widen(argv[i]).c_str(), -1);
    if (SQ_FAILED(sq_call(v, argc - 1, SQFalse, SQTrue)))
        return 1; // the runtime error handler has reported it
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: sq script.nut [args...]\n");
        return 1;
    }
    HSQUIRRELVM v = sq_open(1024);
    if (!v) {
        std::fprintf(stderr, "sq: cannot create the interpreter\n");
        return 1;
    }
    sq_setprintfunc(v, PrintOut, PrintErr);
    int rc = Run(v, argc, argv);
    sq_close(v);
    std::fflush(stdout);
    return rc;
}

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

std::u16string Widen(const char *s)
{
    // Arguments and paths arrive as UTF-8.
    std::u16string out;
    const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
    while (*u) {
        unsigned c = *u;
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) {
            out.push_back(0xFFFD);
            ++u;
            continue;
        }
        unsigned cp = extra ? c & (0x3F >> extra) : c;
        int k = 1;
        for (; k <= extra && (u[k] & 0xC0) == 0x80; ++k)
            cp = (cp << 6) | (u[k] & 0x3F);
        if (k <= extra) {
            out.push_back(0xFFFD);
            u += k;
            continue;
        }
        u += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

void WriteUtf8(FILE *f, const std::u16string &s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    std::fwrite(out.data(), 1, out.size(), f);
}

void Emit(FILE *f, const SQChar *format, va_list args)
{
    SQChar small[512];
    va_list again;
    va_copy(again, args);
    SQInteger n = sqstd_vformatwide(small, SQInteger(sizeof small / sizeof small[0]), format, args);
    if (n < SQInteger(sizeof small / sizeof small[0])) {
        WriteUtf8(f, std::u16string(small, size_t(n)));
    } else {
        std::vector<SQChar> big(size_t(n) + 1);
        sqstd_vformatwide(big.data(), n + 1, format, again);
        WriteUtf8(f, std::u16string(big.data(), size_t(n)));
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

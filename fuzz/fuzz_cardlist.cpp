// Any bytes as a card list: the 24 lines the game reads from it, and the picture kind that
// each path line's extension chooses. Reading never touches the file system here. Besides
// crashes, a line holding a byte that ends or leaves a line, or an extension that is not the
// path's tail after a full stop, is a finding.
#include "base/exception.h"
#include "files/picture.h"
#include "game/tekstbestand.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Finding(const char* what, int line) {
    std::fprintf(stderr, "line %d: %s\n", line + 1, what);
    std::abort();
}

void ReadLines(const QByteArray& contents) {
    TTekstBestand list;
    list.OpenInhoud(contents);
    qsizetype textBytes = 0;
    for (int line = 0; line < 24; ++line) {
        const QByteArray text = list.LeesRegel();
        if (text.contains('\n') || text.contains('\r') || text.contains('\x1a'))
            Finding("a line end or Ctrl-Z in the text", line);
        textBytes += text.size();
        if (textBytes > contents.size())
            Finding("more text than bytes", line);
        if (line % 2 == 0)
            continue; // a card's name: only its bytes matter
        const QByteArray extension = PictureFileExtension(text);
        if (!extension.isEmpty() && !text.endsWith('.' + extension))
            Finding("the extension is not the path's tail", line);
        if (extension.contains('.') || extension.contains('\\') || extension.contains(':'))
            Finding("the extension runs past a full stop or a separator", line);
        FindGraphicClass(extension.toLower());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray contents(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        ReadLines(contents);
    } catch (const EInOutError& error) {
        // The game refuses a list whose lines run on past a mebibyte, and shows why: that is
        // its answer, not a crash. Refusing a shorter list, or for another reason, is a finding.
        if (error.ErrorCode() != EFBIG || contents.size() <= TTekstBestand::MaxGelezen) {
            std::fprintf(stderr, "%s\n", error.what());
            std::abort();
        }
    }
    return 0;
}

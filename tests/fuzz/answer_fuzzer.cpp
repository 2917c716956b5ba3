// Feeds whatever bytes a terminal (or anything else on the other end of
// it) might send to the answer parser, and checks that
//   - no more bytes come out as keys than went in,
//   - the bytes sorted the same whether they arrive at once or one by one,
//     so that where a read happens to end changes nothing,
//   - a device attributes answer after them is still recognised, so that
//     no input can make detection wait for its whole bound,
// Reads past a buffer are caught by the sanitizers the fuzzer is built with.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "answer_parser.h"

namespace {

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "answer parser: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    tty::AnswerParser whole;
    std::string whole_keys;
    whole.Feed(input, whole_keys);
    Check(whole_keys.size() <= input.size(), "more keys than bytes");

    tty::AnswerParser piecewise;
    std::string piecewise_keys;
    for (char byte : input) piecewise.Feed(std::string_view(&byte, 1), piecewise_keys);
    Check(piecewise_keys == whole_keys, "keys depend on how the bytes arrive");
    Check(piecewise.answers() == whole.answers(), "answers depend on how the bytes arrive");

    whole.StartQuestions();
    whole.Feed("\033[?62;4c", whole_keys);
    Check(whole.answers().device_attributes && whole.answers().sixel,
          "device attributes not recognised after the input");
    return 0;
}

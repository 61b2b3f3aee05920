/*
 * Builds large JSON texts by appending fixed fragments until a byte target is reached; the result
 * can overshoot by one fragment.
 */
#include "support/large_bodies.hpp"

#include <fmt/format.h>

namespace vexmoor::testing {

namespace {

std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

}  // namespace

std::string nested_data_body(std::size_t depth, std::size_t bytes) {
    std::string text = repeated(R"({"data":)", depth) + "[0";
    const std::string closing = "]" + repeated("}", depth);
    // With depth 2, text starts as {"data":{"data":[0 and closing is ]}}; ",1", ",2" and so on are
    // appended until the two together reach `bytes`.
    for (std::size_t i = 1; text.size() + closing.size() < bytes; ++i) text += fmt::format(",{}", i);
    return text + closing;
}

std::string record_tree_body(std::size_t depth, std::size_t bytes) {
    std::string text = "[";
    // Whole records are appended, so the text can exceed `bytes` by up to one record plus the
    // closing bracket.
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        if (i > 0) text += ',';
        for (std::size_t level = 0; level < depth; ++level) text += fmt::format(R"({{"id":{},"child":)", i);
        text += R"({"tags":["a","b"]})" + repeated("}", depth);
    }
    return text + "]";
}

}  // namespace vexmoor::testing

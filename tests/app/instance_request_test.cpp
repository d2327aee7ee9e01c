// The requests a second start sends to the running window: whole, still coming, refused.
#include "app/instance_request.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

using Kind = InstanceRequest::Kind;

TEST(InstanceRequest, ReadsWholeRequestsWaitsForPartsAndRefusesTheRest) {
    // Slashes keep the longest allowed path absolute; one more byte, as in the OpenRequest(longest
    // + "/") case, is refused.
    const std::string longest(kLongestRequestedPath, '/');
    // Bytes arrive as "open <length>\n<path>"; the length counts bytes, so "open 8\n/tmp/a\nb"
    // keeps the newline inside the path and ignores the trailing text, while a length outside 1 to
    // 4095 or not ending in a newline before the path is refused.
    const struct Case {
        std::string bytes;
        Kind kind;
        std::string pathOrProblem;
    } cases[] = {
        {"", Kind::Incomplete, ""},
        {"sh", Kind::Incomplete, ""},
        {"show\n", Kind::Show, ""},
        {"show\nmore", Kind::Show, ""},
        {"open", Kind::Incomplete, ""},
        {"open 1", Kind::Incomplete, ""},
        {"open 12\n/tmp/", Kind::Incomplete, ""},
        {"open 13\n/tmp/rows.nxb", Kind::Open, "/tmp/rows.nxb"},
        {"open 8\n/tmp/a\nbtrailing", Kind::Open, "/tmp/a\nb"},
        {OpenRequest(longest), Kind::Open, longest},
        {OpenRequest(longest + "/"), Kind::Refused, "the path length is no number from 1 to 4095"},
        {"open 0\n", Kind::Refused, "the path length is no number from 1 to 4095"},
        {"open \n", Kind::Refused, "the path length is no number from 1 to 4095"},
        {"open 12345", Kind::Refused, "the path length is no number from 1 to 4095"},
        {"open -1\n/", Kind::Refused, "the path length is no number from 1 to 4095"},
        {"open 1x", Kind::Refused, "the path length is no number from 1 to 4095"},
        {"open 8\nrows.nxb", Kind::Refused, "the path is not absolute"},
        {std::string("open 4\n/a\0b", 11), Kind::Refused, "the path holds a NUL byte"},
        {"show", Kind::Incomplete, ""},
        {"shown\n", Kind::Refused, "unknown request"},
        {"SHOW\n", Kind::Refused, "unknown request"},
        {"GET / HTTP/1.0\r\n", Kind::Refused, "unknown request"},
        {std::string(1, '\0'), Kind::Refused, "unknown request"},
    };
    for (const Case& c : cases) {
        const InstanceRequest request = ParseInstanceRequest(c.bytes);
        EXPECT_EQ(request.kind, c.kind) << c.bytes;
        // Refusals are checked by their problem text, the other kinds by their path; Show and
        // Incomplete expect an empty path.
        EXPECT_EQ(request.kind == Kind::Refused ? request.problem : request.path, c.pathOrProblem)
            << c.bytes;
    }
}

// Every request a second start can send fits the bound the window reads at most.
TEST(InstanceRequest, TheLongestOpenRequestFitsTheBound) {
    // The bound equals the size of the longest open request exactly, so reading at most
    // kLongestInstanceRequest bytes never cuts a valid request.
    EXPECT_EQ(OpenRequest(std::string(kLongestRequestedPath, 'x')).size(), kLongestInstanceRequest);
}

TEST(InstanceRequest, RefusalsNameTheirProblem) {
    EXPECT_EQ(RefusalReply("unknown request"), "refused: unknown request\n");
    EXPECT_EQ(RefusalProblem(RefusalReply("the path is not absolute")), "the path is not absolute");
    // The done reply carries no refusal prefix, so RefusalProblem finds no problem in it.
    EXPECT_EQ(RefusalProblem(kRequestDoneReply), "");
}

}  // namespace
}  // namespace app

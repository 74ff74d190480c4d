// What a replay says a GET ended in: the command that gives a headless run the
// same result, also for a success whose status the browser hides.
#include <gtest/gtest.h>

#include "host/RecordedHttpClient.h"

namespace quibbix {
namespace {

TEST(RecordedHttpClient, EachResultIsTheAnswerThatGivesItBack) {
    struct Case {
        int status;
        const char* error;
        const char* answer;
    };
    const Case cases[] = {
        {200, "", "http 200"},
        {301, "", "http 301"},
        {404, "the server answered with status 404", "http 404"},
        {503, "the server answered with status 503", "http 503"},
        // The page's probe of another origin: fetch's opaque answer.
        {0, "", "http 200"},
        {0, "no connection", "http fail"},
        {0, "timed out", "http fail"},
    };
    for (const Case& c : cases) {
        HttpResult result;
        result.status = c.status;
        result.error = c.error;
        EXPECT_EQ(RecordedHttpClient::answerOf(result), c.answer) << c.status << " " << c.error;
    }
}

}  // namespace
}  // namespace quibbix

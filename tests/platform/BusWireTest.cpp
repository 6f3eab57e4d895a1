#include "platform/BusWire.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Value = BusWire::Value;
using Type = BusWire::Value::Type;

Value Text(std::string s) { return {Type::Text, std::move(s), 0}; }
Value Int(std::int32_t n) { return {Type::Int32, {}, n}; }
Value Other() { return {Type::Other, {}, 0}; }

bool Known(std::string_view name) { return name == "tqCalcConcFPMsg"; }

}  // namespace

TEST(BusWire, DecodesPostAndSendWithSignedParameters)
{
    const std::vector<Value> args{Text("tqCalcConcFPMsg"), Int(-1), Int(INT32_MIN)};
    const auto post = BusWire::Decode("org.tellarix.Bus", "Post", args, Known);
    ASSERT_TRUE(post);
    EXPECT_FALSE(post->send);
    EXPECT_EQ(post->name, "tqCalcConcFPMsg");
    EXPECT_EQ(post->wParam, -1);
    EXPECT_EQ(post->lParam, INT32_MIN);
    const auto send = BusWire::Decode("", "Send", args, Known);
    ASSERT_TRUE(send);
    EXPECT_TRUE(send->send);
}

TEST(BusWire, RefusesEverythingButTheExactForm)
{
    const struct {
        const char* what;
        std::string_view interface;
        std::string_view member;
        std::vector<Value> args;
    } cases[] = {
        {"other interface", "org.example.Bus", "Post", {Text("tqCalcConcFPMsg"), Int(0), Int(0)}},
        {"other member", "org.tellarix.Bus", "post", {Text("tqCalcConcFPMsg"), Int(0), Int(0)}},
        {"unknown name", "org.tellarix.Bus", "Post", {Text("tqNoSuchMsg"), Int(0), Int(0)}},
        {"empty name", "org.tellarix.Bus", "Post", {Text(""), Int(0), Int(0)}},
        {"too few", "org.tellarix.Bus", "Post", {Text("tqCalcConcFPMsg"), Int(0)}},
        {"too many", "org.tellarix.Bus", "Send", {Text("tqCalcConcFPMsg"), Int(0), Int(0), Int(0)}},
        {"none", "org.tellarix.Bus", "Send", {}},
        {"wrong types", "org.tellarix.Bus", "Post", {Int(0), Text("tqCalcConcFPMsg"), Int(0)}},
        {"other type", "org.tellarix.Bus", "Post", {Text("tqCalcConcFPMsg"), Other(), Int(0)}},
        {"overlong name", "org.tellarix.Bus", "Post", {Text(std::string(100000, 'a')), Int(0), Int(0)}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(BusWire::Decode(c.interface, c.member, c.args, Known)) << c.what;
    EXPECT_FALSE(BusWire::Decode("", "Post", std::vector<Value>{Text("tqCalcConcFPMsg"), Int(0), Int(0)}, nullptr));
}

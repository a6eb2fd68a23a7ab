// The owning reply buffer: deep copies, zero-filled arrays, record access.

#include "velk/core/CopyPtr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Four bytes of length plus 28 of body, 32 bytes in all, so a 5-byte buffer is smaller than the
// record and 1536 is larger.
struct Record {
    std::uint32_t length;
    unsigned char body[28];
};

// Copying or assigning an empty pointer gives an empty one, and assignment releases the 64-byte
// buffer it held.
TEST(CopyPtr, EmptyHoldsNothingAndCopiesToEmpty) {
    Common::copy_ptr<Record> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_EQ(empty.byte_size(), 0u);
    Common::copy_ptr<Record> copy(empty);
    EXPECT_FALSE(copy);
    Common::copy_ptr<Record> assigned = Common::copy_ptr<Record>::ZeroFilled(64);
    assigned = empty;
    EXPECT_FALSE(assigned);
    EXPECT_EQ(assigned.byte_size(), 0u);
}

TEST(CopyPtr, SingleRecordHoldsACopyOfTheValue) {
    Record value{};
    value.length = 0x01020304;
    value.body[27] = 0xAB;
    // The value is copied in, so changing value.length afterwards does not reach held.
    Common::copy_ptr<Record> held(value);
    value.length = 0;
    ASSERT_TRUE(held);
    EXPECT_FALSE(held.is_array());
    EXPECT_EQ(held.count(), 1u);
    EXPECT_EQ(held.byte_size(), sizeof(Record));
    EXPECT_EQ(held->length, 0x01020304u);
    EXPECT_EQ(held->body[27], 0xAB);
}

// Every form: the bytes are zero at first, and a copy or an assignment gets
// its own buffer with the same flags and bytes.
TEST(CopyPtr, CopiesAndAssignmentsAreDeep) {
    struct Case {
        const char* name;
        Common::copy_ptr<Record> source;
        std::size_t byteSize;
        bool array;
    };
    // ZeroFilled always makes the array form, even at exactly the record's size, and accepts sizes
    // below it.
    Case cases[] = {
        {"record", Common::copy_ptr<Record>(Record{}), sizeof(Record), false},
        {"record-sized array", Common::copy_ptr<Record>::ZeroFilled(sizeof(Record)), sizeof(Record), true},
        {"grown array", Common::copy_ptr<Record>::ZeroFilled(1536), 1536, true},
        {"short array", Common::copy_ptr<Record>::ZeroFilled(5), 5, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.source.byte_size(), c.byteSize);
        EXPECT_EQ(c.source.is_array(), c.array);
        for (std::size_t i = 0; i < c.byteSize; ++i) ASSERT_EQ(c.source.bytes()[i], 0) << i;
        // Writes a pattern so that the comparison below checks copied bytes rather than the zeros
        // every form starts with.
        for (std::size_t i = 0; i < c.byteSize; ++i) c.source.bytes()[i] = static_cast<unsigned char>(i * 7 + 1);

        Common::copy_ptr<Record> copied(c.source);
        Common::copy_ptr<Record> assigned = Common::copy_ptr<Record>::ZeroFilled(3);
        assigned = c.source;
        for (Common::copy_ptr<Record>* other : {&copied, &assigned}) {
            ASSERT_NE(other->bytes(), c.source.bytes());
            EXPECT_EQ(other->byte_size(), c.byteSize);
            EXPECT_EQ(other->is_array(), c.array);
            // count() stays 1 in the array form too.
            EXPECT_EQ(other->count(), 1u);
            EXPECT_EQ(0, std::memcmp(other->bytes(), c.source.bytes(), c.byteSize));
        }
        // A change to the source after copying does not show in either copy, so each holds its own
        // buffer.
        c.source.bytes()[0] = 0xEE;
        EXPECT_NE(copied.bytes()[0], 0xEE);
        EXPECT_NE(assigned.bytes()[0], 0xEE);
    }
}

TEST(CopyPtr, SelfAssignmentKeepsTheBytes) {
    auto held = Common::copy_ptr<unsigned char>::FromBytes("\x11\x22\x33", 3);
    Common::copy_ptr<unsigned char>& alias = held;
    // Assigning through a reference to itself is self-assignment; the three bytes must survive it.
    held = alias;
    ASSERT_EQ(held.byte_size(), 3u);
    EXPECT_EQ(held.bytes()[0], 0x11);
    EXPECT_EQ(held.bytes()[2], 0x33);
}

TEST(CopyPtr, MovesHandTheBufferOver) {
    auto source = Common::copy_ptr<unsigned char>::FromBytes("\x5A\xA5", 2);
    unsigned char* buffer = source.bytes();
    // The move hands over the same buffer pointer rather than copying, and leaves source empty.
    Common::copy_ptr<unsigned char> moved(std::move(source));
    EXPECT_EQ(moved.bytes(), buffer);
    EXPECT_EQ(moved.byte_size(), 2u);
    EXPECT_FALSE(source);  // NOLINT(bugprone-use-after-move): a moved-from pointer is empty
    Common::copy_ptr<unsigned char> target = Common::copy_ptr<unsigned char>::ZeroFilled(9);
    // Move assignment releases the 9-byte buffer and takes over the moved one.
    target = std::move(moved);
    EXPECT_EQ(target.bytes(), buffer);
    EXPECT_EQ(target.byte_size(), 2u);
}

// A reply buffer that grows loses what it held and reads as zeros, even
// through the record when the new size is smaller than the record.
TEST(CopyPtr, ResetGivesZeroFilledBytesOfTheNewSize) {
    Common::copy_ptr<Record> held(Record{0xFFFFFFFF, {1, 2, 3}});
    // The held record is dropped, and the pointer switches to the array form with 1536 zero bytes.
    held.reset_zero_filled(1536);
    EXPECT_TRUE(held.is_array());
    EXPECT_EQ(held.byte_size(), 1536u);
    for (std::size_t i = 0; i < 1536; ++i) ASSERT_EQ(held.bytes()[i], 0) << i;
    held.reset_zero_filled(2);
    EXPECT_EQ(held.byte_size(), 2u);
    EXPECT_EQ(held->length, 0u);
    EXPECT_EQ(held->body[27], 0);
}

}  // namespace

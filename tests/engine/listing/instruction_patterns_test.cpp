/*
 * Tests the instruction-pattern helpers. splitAtDoubleSpace divides operand text into head and
 * tail at the first run of two blanks. normalizeInstruction reduces a mnemonic and its operands to
 * a pattern such as ld:IMM2, ld:REG1, call:SYM_Sub or sjmp:LOCALJMP. branchMnemonics holds the
 * names treated as local jumps. rangePatterns collects patterns and addresses for the lines of a
 * parsed listing within an address range. The tables fix exact strings, so any change in trimming,
 * counting or class order fails on a named row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing/instruction_patterns.h"
#include "listing/listing.h"
#include "test_support.h"

TEST(InstructionPatterns, SplitAtDoubleSpace) {
    const struct {
        const char* text;
        const char* head;
        const char* tail;
    } cases[] = {
        {"R4a,[R6c+3c]     R4a = [10b8a];", "R4a,[R6c+3c]", "R4a = [10b8a];"},
        {"  B6,R4a,039f4  if (x)  {", "B6,R4a,039f4", "if (x)  {"},
        {"a b", "a b", ""},
        {"a \tb", "a", "b"},
        {"a ", "a ", ""},
        {"a  ", "a", ""},
        {"   ", "", ""},
        {"", "", ""},
        {"\r\nx", "x", ""},
    };
    for (const auto& c : cases) {
        // Both outputs start non-empty, so the rows show they are overwritten, even with an empty
        // string.
        std::string head = "old", tail = "old";
        splitAtDoubleSpace(c.text, head, tail);
        EXPECT_EQ(head, c.head) << c.text;
        EXPECT_EQ(tail, c.tail) << c.text;
    }
}

TEST(InstructionPatterns, NormalizeTable) {
    const struct {
        const char* mnemonic;
        const char* operands;
        const char* pattern;
    } cases[] = {
        {"mov", "R1,#12", "mov:IMM2"},
        {"mov", "R1,R2", "mov:REG2"},
        {"push", "PSW", "push:REG1"},
        {"sjmp", "1234", "sjmp:LOCALJMP"},
        {"lcall", "Sub_12AB", "lcall:SYM_Sub"},
        {"ret", "", "ret:NONE"},
        {"mov", "R1, R2", "mov:IMM2"},
        {"jmp", "Sub_12AB", "jmp:SYM_Sub"},  // a symbol wins over the branch class
        {"JMP", "1234", "JMP:IMM1"},         // branch names are case-sensitive
        {"ld", "Func_1  Table_2 ();", "ld:SYM_Table"},  // the tail is asked first
        {"ld", "R1,Func_12  x", "ld:SYM_Func"},
        {"ldb", "R4a,[R6c+3c]     R4a = [10b8a];", "ldb:IMM2"},
        {"call", "0528a            Sub_0528a ();", "call:SYM_Sub"},
        {"nop", "   ", "nop:NONE"},
        {"nop", "  x", "nop:IMM1"},
        {"ld", ",,", "ld:REG0"},
        {"ld", "R1,,R2", "ld:REG2"},
        {"ld", "R12F", "ld:REG1"},
        {"ld", "R12345", "ld:IMM1"},
        {"ld", "Rx", "ld:IMM1"},
        {"ld", "R", "ld:IMM1"},
        {"ld", "r0", "ld:REG1"},
        {"ld", "sp,SP,Sp,psw,pSw", "ld:REG5"},
        {"ld", "spx", "ld:IMM1"},
        {"ld", "R1,[R2]", "ld:IMM2"},
        {"djnz", "R1,1234", "djnz:LOCALJMP"},
        {"ld", "R1  SSWFuncLU_12", "ld:SYM_SSWFuncLU"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeInstruction(c.mnemonic, c.operands), c.pattern) << c.mnemonic << " " << c.operands;
}

TEST(InstructionPatterns, BranchSet) {
    const std::unordered_set<std::string>& set = branchMnemonics();
    EXPECT_EQ(set.size(), 20u);
    for (const char* m : {"sjmp", "jmp", "jc", "jnc", "jz", "jnz", "jn", "jp", "jgt", "jge", "jlt", "jle", "jeq",
                          "jne", "jvs", "jvc", "jst", "jnst", "djnz", "loop"})
        EXPECT_EQ(set.count(m), 1u) << m;
    for (const char* m : {"je", "jb", "jnb", "call", "scall", "Jmp"}) EXPECT_EQ(set.count(m), 0u) << m;
}

TEST(InstructionPatterns, RangePatterns) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("a.lst"),
                           "   Sub_100:\n"
                           "100: 01  ld  R1,#12\n"
                           "102: 02  call  Sub_200\n"
                           "102: 03  ret\n"
                           "   Sub_200:\n"
                           "200: 04  sjmp  200\n"
                           "201: 05  ret\n");
    const Listing l = parseListing(dir.file("a.lst"));
    std::vector<std::string> patterns = {"old"};
    std::vector<uint32_t> addresses = {9};
    // With the bound flag true the end is exclusive, so 0x200 is left out. With false the range
    // runs to the listing end. Each call replaces the outputs' old contents, and an empty or
    // reversed range leaves both empty.
    rangePatterns(l, 0x100, 0x200, true, patterns, addresses);
    // The repeated address gives its last line twice.
    EXPECT_EQ(patterns, (std::vector<std::string>{"ld:IMM2", "ret:NONE", "ret:NONE"}));
    EXPECT_EQ(addresses, (std::vector<uint32_t>{0x100, 0x102, 0x102}));
    rangePatterns(l, 0x200, 0, false, patterns, addresses);
    EXPECT_EQ(patterns, (std::vector<std::string>{"sjmp:LOCALJMP", "ret:NONE"}));
    EXPECT_EQ(addresses, (std::vector<uint32_t>{0x200, 0x201}));
    rangePatterns(l, 0x102, 0x102, true, patterns, addresses);
    EXPECT_TRUE(patterns.empty());
    EXPECT_TRUE(addresses.empty());
    rangePatterns(l, 0x300, 0x100, true, patterns, addresses);
    EXPECT_TRUE(patterns.empty());
}

// Every byte between two letters, doubled: only the six blank characters split there.
TEST(InstructionPatterns, OnlyTheSixBlanksSplit) {
    const std::string blanks = std::string(" \t\n\v\f\r");
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        const std::string text = std::string("a") + c + c + "b";
        std::string head;
        std::string tail;
        splitAtDoubleSpace(text, head, tail);
        // The blank set is the six standard whitespace characters. Every other byte, NUL included,
        // leaves the text whole in the head.
        const bool blank = blanks.find(c) != std::string::npos && code != 0;
        EXPECT_EQ(head, blank ? "a" : text) << code;
        EXPECT_EQ(tail, blank ? "b" : "") << code;
    }
}

// The pattern's own test of the names agrees with the set, name by name.
TEST(InstructionPatterns, BranchNamesExactly) {
    // Every name in the set gives LOCALJMP, while near misses, prefixes and a changed case give
    // IMM1, so only the exact, case-sensitive names count as branches.
    for (const std::string& name : branchMnemonics()) EXPECT_EQ(normalizeInstruction(name, "1234"), name + ":LOCALJMP");
    for (const char* other : {"jmpx", "sjm", "Jmp", "loo", "djn", "ljmp", "j", "jj", "dj", "lo", "sj", "call"})
        EXPECT_EQ(normalizeInstruction(other, "1234"), std::string(other) + ":IMM1") << other;
}

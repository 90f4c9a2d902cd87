#pragma once
// Reading one record of the command grammar table. Records are byte-packed and
// big-endian; a record length of 0 ends a node list.
#include <cstddef>
#include <cstdint>
#include <string_view>

enum NodeKind : uint8_t {
    NodeKeyword = 1,
    NodeString = 2,
    NodeNumber = 3,
    NodeIp = 4,
    NodeWord = 5,
    NodeEnd = 6,
    NodeValueKeyword = 7,
};

constexpr uint32_t kCommandEnds = 0xFFFFFF;  // child offset: nothing follows
constexpr uint32_t kRootList = 0;            // child offset: a further command may follow

struct GrammarNode {
    const uint8_t* record;

    unsigned length() const { return record[0]; }
    unsigned tokenId() const { return (unsigned(record[1]) << 8) | record[2]; }
    unsigned kind() const { return record[3]; }
    uint32_t child() const {
        return (uint32_t(record[4]) << 16) | (uint32_t(record[5]) << 8) | record[6];
    }
    std::string_view help() const { return {reinterpret_cast<const char*>(record + 8), record[7]}; }
    bool isKeyword() const { return kind() == NodeKeyword || kind() == NodeValueKeyword; }
    // Empty for argument kinds.
    std::string_view keyword() const {
        if (!isKeyword()) return {};
        const uint8_t* at = record + 8 + record[7];
        return {reinterpret_cast<const char*>(at + 1), at[0]};
    }
    unsigned value() const {
        if (kind() != NodeValueKeyword) return 0;
        const uint8_t* at = record + 9 + record[7] + record[8 + record[7]];
        return (unsigned(at[0]) << 8) | at[1];
    }
    // The name the help listing shows.
    std::string_view displayName() const {
        switch (kind()) {
        case NodeKeyword:
        case NodeValueKeyword: return keyword();
        case NodeString: return "<string>";
        case NodeNumber: return "<number>";
        case NodeIp: return "<ip>";
        case NodeWord: return "<word>";
        case NodeEnd: return "<CR>";
        default: return "<?>";
        }
    }
    bool hidden() const { return displayName().substr(0, 1) == "$"; }
};

// Walks the nodes of one list: for (GrammarNode n : NodeListView{table, offset}).
struct NodeListView {
    const uint8_t* table;
    uint32_t offset;

    struct iterator {
        const uint8_t* at;
        GrammarNode operator*() const { return {at}; }
        iterator& operator++() {
            at += at[0];
            return *this;
        }
        bool operator!=(const iterator&) const { return at[0] != 0; }
    };
    iterator begin() const { return {table + offset}; }
    iterator end() const { return {nullptr}; }
    bool empty() const { return table[offset] == 0; }
};

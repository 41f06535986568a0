// A scenario's YAML as a compact tree, read off yaml-cpp's event parser.
//
// yaml-cpp's own node tree takes about two hundred times the text it holds
// (a 1 MB scenario, 200 MB): each node carries shared ownership, a map of
// its own and strings for tag and value. This tree keeps one small record
// per node, the scalars in one string and the children as indices in one
// list, so its memory stays a small multiple of the file. An alias is its
// anchor's node, shared, never copied. The read-only interface is the part
// of yaml-cpp's that the scenario readers use, under the same names.
#pragma once
#include <yaml-cpp/mark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace boardsim {

class YamlNode {
public:
    class Entry;
    class Iterator;

    // An undefined node: what a look-up of a missing key returns.
    YamlNode() = default;

    bool IsDefined() const { return tree_ != nullptr; }
    explicit operator bool() const { return IsDefined(); }
    bool IsNull() const { return kind() == Kind::kNull; }
    bool IsScalar() const { return kind() == Kind::kScalar; }
    bool IsSequence() const { return kind() == Kind::kSequence; }
    bool IsMap() const { return kind() == Kind::kMap; }
    // The text of a scalar; empty for any other node.
    const std::string &Scalar() const;
    // Where the node begins in the file; the null mark for an undefined node.
    YAML::Mark Mark() const;
    // Items of a sequence, entries of a map; 0 for any other node.
    size_t size() const;
    // Item `i` of a sequence (undefined past the end or on another kind).
    YamlNode operator[](size_t i) const;
    // The value of the first entry whose key is the scalar `key` (undefined if none).
    YamlNode operator[](const std::string &key) const;

    // A sequence iterates over its items, a map over its entries (first: key,
    // second: value); as in yaml-cpp an entry is also a node, the item.
    Iterator begin() const;
    Iterator end() const;

    // Reads the first document of `text`. `on_step` is told of every item of
    // a sequence that is the value of a `steps` key, as the parser reaches
    // it (before the tree is complete: it may throw to stop the reading).
    // Throws what yaml-cpp's parser throws for bad YAML.
    static YamlNode read(const std::string &text, const std::function<void(const YAML::Mark &)> &on_step);

private:
    enum class Kind : uint8_t { kUndefined, kNull, kScalar, kSequence, kMap };
    struct Record {
        Kind kind;
        int line;
        int column;
        uint32_t first;  // a scalar: its index in `scalars`; a collection: its first index in `children`
        uint32_t count;  // a collection: the indices it has there (a map: key, value, key, value ...)
    };
    struct Tree {
        std::vector<Record> records;
        std::vector<uint32_t> children;
        std::vector<std::string> scalars;
    };
    class Builder;

    YamlNode(std::shared_ptr<const Tree> tree, uint32_t index) : tree_(std::move(tree)), index_(index) {}
    Kind kind() const { return tree_ == nullptr ? Kind::kUndefined : record().kind; }
    const Record &record() const { return tree_->records[index_]; }
    YamlNode child(uint32_t i) const { return {tree_, tree_->children[record().first + i]}; }

    std::shared_ptr<const Tree> tree_;
    uint32_t index_ = 0;
};

class YamlNode::Entry : public YamlNode, public std::pair<YamlNode, YamlNode> {
public:
    Entry(const YamlNode &item, const YamlNode &key, const YamlNode &value)
        : YamlNode(item), std::pair<YamlNode, YamlNode>(key, value) {}
};

class YamlNode::Iterator {
public:
    Iterator(const YamlNode &node, size_t at) : node_(node), at_(at) {}
    Entry operator*() const;
    Iterator &operator++() {
        ++at_;
        return *this;
    }
    bool operator!=(const Iterator &other) const { return at_ != other.at_; }

private:
    YamlNode node_;
    size_t at_;
};

}  // namespace boardsim

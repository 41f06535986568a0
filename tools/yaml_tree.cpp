/*
 * Reads YAML into flat arrays and gives access to them through light node handles. The parser
 * sends events to Builder, which appends records as nodes begin and child lists as collections
 * end; read then wraps the root index and the shared tree in a YamlNode. Look-ups and iteration
 * follow indices and return further handles, each sharing ownership of the tree. An undefined
 * handle has no tree, so accessors check the kind before they touch a record.
 */
#include "yaml_tree.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/parser.h>

#include <sstream>

namespace boardsim {

namespace {

// Scalar returns a reference, so the empty answer needs an object that outlives the call.
const std::string kNoText;

}  // namespace

// The reference points into the tree and stays valid only while some node still holds that tree.
const std::string &YamlNode::Scalar() const { return IsScalar() ? tree_->scalars[record().first] : kNoText; }

YAML::Mark YamlNode::Mark() const {
    if (tree_ == nullptr) return YAML::Mark::null_mark();
    YAML::Mark mark;
    mark.line = record().line;
    mark.column = record().column;
    return mark;
}

size_t YamlNode::size() const {
    if (IsSequence()) return record().count;
    // Keys and values are counted separately in the record: a count of 6 means 3 entries.
    if (IsMap()) return record().count / 2;
    return 0;
}

YamlNode YamlNode::operator[](size_t i) const {
    return IsSequence() && i < size() ? child(static_cast<uint32_t>(i)) : YamlNode();
}

YamlNode YamlNode::operator[](const std::string &key) const {
    // A linear search over the even positions, where the keys lie. Keys that are not scalars are
    // skipped, and with duplicate keys the first wins. Testing IsMap first keeps record() from
    // being called on an undefined node.
    for (uint32_t i = 0; IsMap() && i < record().count; i += 2) {
        const YamlNode k = child(i);
        if (k.IsScalar() && k.Scalar() == key) return child(i + 1);
    }
    return {};
}

YamlNode::Iterator YamlNode::begin() const { return {*this, 0}; }
// For a scalar, null or undefined node the size is 0, so begin equals end and a loop runs no step.
YamlNode::Iterator YamlNode::end() const { return {*this, size()}; }

YamlNode::Entry YamlNode::Iterator::operator*() const {
    if (node_.IsMap()) {
        // Entry 2 of a map has its key at child 4 and its value at child 5.
        const auto i = static_cast<uint32_t>(2 * at_);
        return {YamlNode(), node_.child(i), node_.child(i + 1)};
    }
    return {node_.child(static_cast<uint32_t>(at_)), YamlNode(), YamlNode()};
}

// Builds the tree from the parser's events: each collection collects its
// children's indices on a stack and hands them to the child list when it
// ends, so a collection's children lie together.
class YamlNode::Builder final : public YAML::EventHandler {
public:
    Builder(Tree &tree, const std::function<void(const YAML::Mark &)> &on_step) : tree_(tree), on_step_(on_step) {}

    uint32_t root() const { return root_; }
    bool has_root() const { return has_root_; }

    void OnDocumentStart(const YAML::Mark &) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark &mark, YAML::anchor_t anchor) override {
        const uint32_t at = add(mark, Kind::kNull, 0, anchor);
        finish(at, nullptr);
    }
    void OnAlias(const YAML::Mark &mark, YAML::anchor_t anchor) override {
        // An alias adds no record, but it still has to be announced as a child, since an aliased
        // item of a step list is a step too.
        begin_child(mark);
        // yaml-cpp refuses an alias to an anchor not yet defined while parsing.
        finish(anchors_.at(anchor), nullptr);
    }
    void OnScalar(const YAML::Mark &mark, const std::string &, YAML::anchor_t anchor,
                  const std::string &value) override {
        const auto scalar = static_cast<uint32_t>(tree_.scalars.size());
        tree_.scalars.push_back(value);
        const uint32_t at = add(mark, Kind::kScalar, scalar, anchor);
        // The text is passed on so that finish can recognise a steps key; the other kinds of node
        // pass nullptr.
        finish(at, &value);
    }
    void OnSequenceStart(const YAML::Mark &mark, const std::string &, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        open(mark, Kind::kSequence, anchor);
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark &mark, const std::string &, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        open(mark, Kind::kMap, anchor);
    }
    void OnMapEnd() override { close(); }

private:
    struct Open {
        uint32_t index;
        bool map;
        bool steps_list;         // a sequence that is the value of a `steps` key
        bool steps_key = false;  // a map: the key just read is `steps`
        std::vector<uint32_t> children;
    };

    // A node begins inside the collection open last: an item of a step list
    // is a step. True for the value of a `steps` key.
    bool begin_child(const YAML::Mark &mark) {
        if (open_.empty()) return false;
        const Open &parent = open_.back();
        if (!parent.map) {
            // This runs before the step's own record is added, so a callback that throws stops the
            // reading at once.
            if (parent.steps_list) on_step_(mark);
            return false;
        }
        // An odd number of children means a key has been read and its value is still to come.
        return parent.children.size() % 2 == 1 && parent.steps_key;
    }
    uint32_t add(const YAML::Mark &mark, Kind kind, uint32_t first, YAML::anchor_t anchor) {
        begin_child(mark);
        return record(mark, kind, first, anchor);
    }
    uint32_t record(const YAML::Mark &mark, Kind kind, uint32_t first, YAML::anchor_t anchor) {
        const auto at = static_cast<uint32_t>(tree_.records.size());
        tree_.records.push_back({kind, mark.line, mark.column, first, 0});
        if (anchor != YAML::NullAnchor) {
            // Anchor ids serve as indices into this table, which grows to fit the id at hand.
            if (anchors_.size() <= anchor) anchors_.resize(anchor + 1);
            anchors_[anchor] = at;
        }
        return at;
    }
    // The node `at` is complete: it joins its parent, or is the document.
    void finish(uint32_t at, const std::string *scalar) {
        if (open_.empty()) {
            root_ = at;
            has_root_ = true;
            return;
        }
        Open &parent = open_.back();
        // An even count means the node joining now is a key. For steps: [a], the key arrives at
        // count 0 and sets the flag, and the sequence then opens at count 1 and sees it.
        if (parent.map && parent.children.size() % 2 == 0) {
            parent.steps_key = scalar != nullptr && *scalar == "steps";
        }
        parent.children.push_back(at);
    }
    void open(const YAML::Mark &mark, Kind kind, YAML::anchor_t anchor) {
        const bool under_steps = begin_child(mark);
        // The record is made before the children are known; close fills in first and count. The
        // stack keeps its index, not a reference, because records may reallocate as it grows.
        const uint32_t at = record(mark, kind, 0, anchor);
        open_.push_back({at, kind == Kind::kMap, under_steps && kind == Kind::kSequence, false, {}});
    }
    void close() {
        Open done = std::move(open_.back());
        // The collection must leave the stack before finish is called, or it would be added to
        // itself instead of its parent.
        open_.pop_back();
        Record &r = tree_.records[done.index];
        r.first = static_cast<uint32_t>(tree_.children.size());
        r.count = static_cast<uint32_t>(done.children.size());
        // Inner collections end first. For [a, [b, c]] the records are outer 0, a 1, inner 2, b 3,
        // c 4; the inner list stores 3, 4 at first 0, then the outer stores 1, 2 at first 2.
        tree_.children.insert(tree_.children.end(), done.children.begin(), done.children.end());
        finish(done.index, nullptr);
    }

    Tree &tree_;
    const std::function<void(const YAML::Mark &)> &on_step_;
    std::vector<Open> open_;
    std::vector<uint32_t> anchors_;
    uint32_t root_ = 0;
    bool has_root_ = false;
};

YamlNode YamlNode::read(const std::string &text, const std::function<void(const YAML::Mark &)> &on_step) {
    auto tree = std::make_shared<Tree>();
    std::istringstream in(text);
    YAML::Parser parser(in);
    Builder builder(*tree, on_step);
    parser.HandleNextDocument(builder);
    // Text without a document produces no root, and the caller gets an undefined node.
    if (!builder.has_root()) return {};
    tree->records.shrink_to_fit();
    tree->children.shrink_to_fit();
    const uint32_t root = builder.root();
    return {std::move(tree), root};
}

}  // namespace boardsim

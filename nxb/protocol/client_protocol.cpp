/*
 * Encodes and decodes the frames of the client protocol and checks module definitions against the
 * wire limits. Each encoder builds a BodyWriter on the caller's vector, which reserves the length
 * header when built and fills it in when destroyed, so a frame is complete only once its encoder
 * returns. Decoders wrap a body in a BodyReader: every read fails instead of passing the end, and
 * a body is accepted only when all of its bytes have been used. ValidateDefinition runs the name,
 * description, count, level and duplicate checks in a fixed order and returns the first message
 * that fails.
 */
#include "protocol/client_protocol.h"

#include <cstring>

namespace nxb::wire {
namespace {

class BodyWriter {
  public:
    // start_ records where this frame begins, so frames can be appended after earlier ones in the
    // same vector.
    explicit BodyWriter(std::vector<uint8_t>* frame) : frame_(frame), start_(frame->size()) {
        frame_->resize(start_ + kFrameHeaderBytes);
    }
    ~BodyWriter() {
        // The length counts every byte past the 4-byte length word: an Applied body, made of a
        // type byte and a sequence word, gives 5.
        platform::PutWord(frame_->data() + start_, uint32_t(frame_->size() - start_ - 4));
    }
    BodyWriter(const BodyWriter&) = delete;
    BodyWriter& operator=(const BodyWriter&) = delete;

    void Byte(uint8_t v) { frame_->push_back(v); }
    void Word(uint32_t v) {
        uint8_t b[4];
        platform::PutWord(b, v);
        frame_->insert(frame_->end(), b, b + 4);
    }
    // Texts of the definitions are short: one length byte. The reason of a refusal may be
    // longer: two length bytes.
    void ShortText(std::string_view s) {
        // The length goes in a single byte, so this expects texts that ValidateDefinition has held
        // to the definition limits.
        Byte(uint8_t(s.size()));
        frame_->insert(frame_->end(), s.begin(), s.end());
    }
    void LongText(std::string_view s) {
        // The text is clipped to 65535 bytes, and its length is written low byte first; a
        // 70000-byte reason sends only its first 65535 bytes.
        const size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
        Byte(uint8_t(n));
        Byte(uint8_t(n >> 8));
        frame_->insert(frame_->end(), s.begin(), s.begin() + long(n));
    }

  private:
    std::vector<uint8_t>* frame_;
    size_t start_;
};

class BodyReader {
  public:
    BodyReader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
    bool Byte(uint8_t* v) {
        if (end_ - p_ < 1) return false;
        *v = *p_++;
        return true;
    }
    bool Word(uint32_t* v) {
        if (end_ - p_ < 4) return false;
        *v = platform::GetWord(p_);
        p_ += 4;
        return true;
    }
    // p_ never passes end_, so the difference is never negative and the cast to size_t keeps its
    // value.
    bool Text(size_t n, std::string* s) {
        if (size_t(end_ - p_) < n) return false;
        s->assign(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return true;
    }
    bool ShortText(std::string* s) {
        uint8_t n;
        return Byte(&n) && Text(n, s);
    }
    bool LongText(std::string* s) {
        uint8_t lo, hi;
        // The low byte comes before the high byte, as LongText writes them.
        return Byte(&lo) && Byte(&hi) && Text(size_t(lo) | size_t(hi) << 8, s);
    }
    bool AtEnd() const { return p_ == end_; }

  private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// Any byte above space except DEL passes, so bytes from 0x80 up, such as UTF-8, are accepted.
bool IsNameCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u != 0x7F;
}

bool HasLineBreakOrNul(std::string_view s) {
    // The explicit length of 3 keeps the NUL in the set; a view built from the literal alone would
    // stop at it.
    return s.find_first_of(std::string_view("\0\r\n", 3)) != s.npos;
}

std::string CheckName(const std::string& what, std::string_view name) {
    if (name.empty()) return what + std::string(" name is empty");
    // The limit counts bytes, so a multibyte character uses more than one of them.
    if (name.size() > kMaxNameChars)
        return what + std::string(" name \"") + std::string(name) + "\" is longer than " +
               std::to_string(kMaxNameChars) + " characters";
    for (char c : name)
        if (!IsNameCharacter(c))
            return what + std::string(" name \"") + std::string(name) +
                   "\" holds a blank or a control character";
    return {};
}

std::string CheckDescription(const std::string& what, std::string_view name, std::string_view text,
                             size_t limit) {
    if (text.size() > limit)
        return what + std::string(" description of \"") + std::string(name) + "\" is longer than " +
               std::to_string(limit) + " characters";
    if (HasLineBreakOrNul(text))
        return what + std::string(" description of \"") + std::string(name) +
               "\" holds a line break or NUL";
    return {};
}

template <class Item>
std::string CheckDuplicates(const std::string& what, const std::vector<Item>& items) {
    // Compares every pair and names the later of the two. Because SameName ignores ASCII case,
    // "Net" and "NET" clash.
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (SameName(items[i].name, items[j].name))
                return what + std::string(" name \"") + items[i].name + "\" is given twice";
    return {};
}

}  // namespace

// Only a to z are folded to upper case; every other byte must match exactly, so "abc" equals "ABC"
// but accented letters match only in the same case.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The checks run as module name, module description, counts, each category, each action, then
// duplicates, and the first message found is returned.
std::string ValidateDefinition(const ModuleDefinition& d) {
    std::string error = CheckName("module", d.name);
    if (error.empty())
        error = CheckDescription("module", d.name, d.description, kMaxModuleDescriptionChars);
    if (!error.empty()) return error;
    if (d.categories.size() > kMaxCategories)
        return "more than " + std::to_string(kMaxCategories) + " categories";
    if (d.actions.size() > kMaxActions)
        return "more than " + std::to_string(kMaxActions) + " actions";
    for (const auto& c : d.categories) {
        error = CheckName("category", c.name);
        if (error.empty())
            error = CheckDescription("category", c.name, c.description, kMaxItemDescriptionChars);
        if (error.empty() && (c.level < 0 || c.level > kMaxLevel))
            error = "category \"" + c.name + "\" has level " + std::to_string(c.level) +
                    " outside 0..10";
        if (!error.empty()) return error;
    }
    for (const auto& a : d.actions) {
        error = CheckName("action", a.name);
        if (error.empty())
            error = CheckDescription("action", a.name, a.description, kMaxItemDescriptionChars);
        if (!error.empty()) return error;
    }
    error = CheckDuplicates("category", d.categories);
    return error.empty() ? CheckDuplicates("action", d.actions) : error;
}

// The body is the type, name and description, the category count with each category's name,
// description and level, then the action count with each action's name and description.
void EncodeRegister(const ModuleDefinition& d, std::vector<uint8_t>* frame) {
    BodyWriter w(frame);
    w.Byte(uint8_t(MessageType::Register));
    w.ShortText(d.name);
    w.ShortText(d.description);
    w.Byte(uint8_t(d.categories.size()));
    for (const auto& c : d.categories) {
        w.ShortText(c.name);
        w.ShortText(c.description);
        w.Byte(uint8_t(c.level));
    }
    w.Byte(uint8_t(d.actions.size()));
    for (const auto& a : d.actions) {
        w.ShortText(a.name);
        w.ShortText(a.description);
    }
}

// The categories and actions are resized from the received counts before their fields are read, so
// a failure part of the way through leaves *d partly filled. Nothing here checks limits or names.
bool DecodeRegister(const uint8_t* body, size_t size, ModuleDefinition* d) {
    BodyReader r(body, size);
    uint8_t type, count;
    if (!r.Byte(&type) || type != uint8_t(MessageType::Register)) return false;
    if (!r.ShortText(&d->name) || !r.ShortText(&d->description) || !r.Byte(&count)) return false;
    d->categories.resize(count);
    for (auto& c : d->categories) {
        uint8_t level;
        if (!r.ShortText(&c.name) || !r.ShortText(&c.description) || !r.Byte(&level)) return false;
        c.level = level;
    }
    if (!r.Byte(&count)) return false;
    d->actions.resize(count);
    for (auto& a : d->actions)
        if (!r.ShortText(&a.name) || !r.ShortText(&a.description)) return false;
    // Trailing bytes make the body malformed.
    return r.AtEnd();
}

// Each type writes only its own fields. The types listed at the end of the switch write nothing
// after the type byte.
void EncodeControl(const ControlMessage& m, std::vector<uint8_t>* frame) {
    BodyWriter w(frame);
    w.Byte(uint8_t(m.type));
    switch (m.type) {
        case MessageType::Registered:
            w.Word(m.driverId);
            w.Byte(m.globalDebug ? 1 : 0);
            w.Word(m.overflowWaitMs);
            w.Word(uint32_t(m.utcOffset));
            break;
        case MessageType::Refused:
            w.LongText(m.reason);
            break;
        case MessageType::Debug:
            w.Byte(m.globalDebug ? 1 : 0);
            w.Byte(m.moduleDebug ? 1 : 0);
            break;
        case MessageType::Category:
            w.Byte(uint8_t(m.index));
            w.Byte(m.enabled ? 1 : 0);
            w.Byte(uint8_t(m.level));
            break;
        case MessageType::Action:
            w.Byte(uint8_t(m.index));
            // parameters is a fixed array of three, so an Action always carries three words.
            for (uint32_t p : m.parameters) w.Word(p);
            break;
        case MessageType::Sync:
            w.Word(m.sequence);
            break;
        case MessageType::Register:
        case MessageType::Applied:
        case MessageType::AttachRing:
            break;
    }
}

void EncodeApplied(uint32_t sequence, std::vector<uint8_t>* frame) {
    BodyWriter w(frame);
    w.Byte(uint8_t(MessageType::Applied));
    w.Word(sequence);
}

void EncodeAttachRing(std::vector<uint8_t>* frame) {
    BodyWriter w(frame);
    w.Byte(uint8_t(MessageType::AttachRing));
}

bool DecodeApplied(const uint8_t* body, size_t size, uint32_t* sequence) {
    BodyReader r(body, size);
    uint8_t type;
    return r.Byte(&type) && type == uint8_t(MessageType::Applied) && r.Word(sequence) && r.AtEnd();
}

bool DecodeControl(const uint8_t* body, size_t size, ControlMessage* m) {
    BodyReader r(body, size);
    uint8_t type, a = 0, b = 0, c = 0;
    uint32_t offset = 0;
    if (!r.Byte(&type)) return false;
    // The type is cast before it is checked; values outside the handled cases reach default and
    // fail.
    m->type = MessageType(type);
    bool ok = false;
    switch (m->type) {
        case MessageType::Registered:
            ok =
                r.Word(&m->driverId) && r.Byte(&a) && r.Word(&m->overflowWaitMs) && r.Word(&offset);
            // The offset travels as a u32 and is cast back, so negative offsets survive the trip:
            // -3600 is sent as 0xFFFFF1F0.
            m->utcOffset = int32_t(offset);
            m->globalDebug = a != 0;
            break;
        case MessageType::Refused:
            ok = r.LongText(&m->reason);
            break;
        case MessageType::Debug:
            ok = r.Byte(&a) && r.Byte(&b);
            m->globalDebug = a != 0;
            m->moduleDebug = b != 0;
            break;
        case MessageType::Category:
            // A level above kMaxLevel makes the message malformed, but the index is not checked
            // here.
            ok = r.Byte(&a) && r.Byte(&b) && r.Byte(&c) && c <= kMaxLevel;
            m->index = a;
            m->enabled = b != 0;
            m->level = c;
            break;
        case MessageType::Action:
            ok = r.Byte(&a) && r.Word(&m->parameters[0]) && r.Word(&m->parameters[1]) &&
                 r.Word(&m->parameters[2]);
            m->index = a;
            break;
        case MessageType::Sync:
            ok = r.Word(&m->sequence);
            break;
        default:
            return false;
    }
    // Fields may already be written when a read fails, but the result is false then and they are
    // not to be used.
    return ok && r.AtEnd();
}

}  // namespace nxb::wire

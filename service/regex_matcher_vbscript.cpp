// RegexMatcher on Windows: the system's "VBScript.RegExp" automation object does the
// matching, reached through IDispatch. Patterns of literal texts joined by lazy gaps
// take the same byte-level path as everywhere else (LiteralChain); every other pattern
// goes to the object, over the subject converted to UTF-16 with code page 936.
//
// The object reports where each match starts and how long it is, and the text of each
// group, but not where a group starts. A group's offset is therefore the first place at
// or after the match's start where its text stands: the same text, and for every group
// that is not preceded by an equal text inside the same match, the same place.
#include "service/regex_matcher.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "service/literal_chain.h"
#include "text/gbk_text.h"

namespace corvane {

namespace {

constexpr std::size_t UNSET = static_cast<std::size_t>(-1);

constexpr uint32_t IGNORE_CASE = 1;
constexpr uint32_t MULTILINE = 2;

// An interface pointer released when it goes.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* p) : p_(p) {}
  ~ComRef() { reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// A VARIANT cleared when it goes.
struct Variant {
  VARIANT v;
  Variant() { VariantInit(&v); }
  ~Variant() { VariantClear(&v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
};

BSTR to_bstr(std::u16string_view text) {
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                           static_cast<UINT>(text.size()));
}

std::u16string from_bstr(BSTR text) {
  if (!text) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

DISPID dispid_of(IDispatch* object, const wchar_t* name) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)))
    return DISPID_UNKNOWN;
  return id;
}

// One IDispatch call; arguments in the order the member takes them. A failure leaves
// result empty. The texts of a script error are the callee's to free, and ours here.
HRESULT invoke(IDispatch* object, DISPID id, WORD flags, std::initializer_list<VARIANT> args,
               VARIANT* result) {
  if (id == DISPID_UNKNOWN) return DISP_E_MEMBERNOTFOUND;
  // IDispatch takes its arguments last first.
  std::vector<VARIANT> reversed(args.begin(), args.end());
  std::reverse(reversed.begin(), reversed.end());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  EXCEPINFO error{};
  UINT bad_argument = 0;
  const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result,
                                    &error, &bad_argument);
  if (hr == DISP_E_EXCEPTION) {
    SysFreeString(error.bstrSource);
    SysFreeString(error.bstrDescription);
    SysFreeString(error.bstrHelpFile);
  }
  return hr;
}

VARIANT bool_variant(bool value) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BOOL;
  V_BOOL(&v) = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

VARIANT int_variant(long value) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_I4;
  V_I4(&v) = value;
  return v;
}

bool put_property(IDispatch* object, const wchar_t* name, VARIANT value) {
  return SUCCEEDED(invoke(object, dispid_of(object, name), DISPATCH_PROPERTYPUT, {value},
                          nullptr));
}

// A property (or the default Item of a collection) as a variant of the wanted type;
// false when the call fails or the value does not convert.
bool get_as(IDispatch* object, DISPID id, std::initializer_list<VARIANT> args, VARTYPE type,
            Variant& out) {
  Variant raw;
  if (FAILED(invoke(object, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, &raw.v)))
    return false;
  if (V_VT(&raw.v) == type) {
    out.v = raw.v;
    VariantInit(&raw.v);
    return true;
  }
  return SUCCEEDED(VariantChangeType(&out.v, &raw.v, 0, type));
}

bool get_long(IDispatch* object, DISPID id, long& value) {
  Variant v;
  if (!get_as(object, id, {}, VT_I4, v)) return false;
  value = V_I4(&v.v);
  return true;
}

bool get_object(IDispatch* object, DISPID id, std::initializer_list<VARIANT> args,
                ComRef<IDispatch>& out) {
  Variant v;
  if (!get_as(object, id, args, VT_DISPATCH, v) || !V_DISPATCH(&v.v)) return false;
  out = ComRef<IDispatch>(V_DISPATCH(&v.v));
  VariantInit(&v.v);  // the reference now belongs to out
  return true;
}

// The identifiers of a collection's or a match's members, looked up once per create:
// every match of a collection is an object of the same kind.
struct MatchMembers {
  DISPID item = DISPID_UNKNOWN;
  DISPID count = DISPID_UNKNOWN;
  DISPID first_index = DISPID_UNKNOWN;
  DISPID length = DISPID_UNKNOWN;
  DISPID submatches = DISPID_UNKNOWN;
  DISPID sub_item = DISPID_UNKNOWN;
  DISPID sub_count = DISPID_UNKNOWN;
};

}  // namespace

struct RegexMatcher::Engine {
  // COM for the thread that made the matcher, for as long as the matcher lives. A
  // thread already in the multi-threaded apartment keeps it (RPC_E_CHANGED_MODE): the
  // object works there too, and that initialisation is not ours to undo.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ComRef<IDispatch> regexp;
  bool regexp_tried = false;

  std::u16string chain_pattern;
  bool chain_case_sensitive = false;
  bool chain_known = false;
  std::optional<LiteralChain> chain;

  const std::optional<LiteralChain>& chain_for(const std::u16string& pattern, bool case_sensitive) {
    if (!chain_known || pattern != chain_pattern || case_sensitive != chain_case_sensitive) {
      chain = LiteralChain::compile(pattern, case_sensitive);
      chain_pattern = pattern;
      chain_case_sensitive = case_sensitive;
      chain_known = true;
    }
    return chain;
  }

  // The regexp object, made on first need and kept for the matcher's later creates
  // (each writes every property again); nullptr when the system has none.
  IDispatch* object() {
    if (!regexp && !regexp_tried) {
      regexp_tried = true;
      CLSID clsid;
      IDispatch* made = nullptr;
      if (SUCCEEDED(CLSIDFromProgID(L"VBScript.RegExp", &clsid)) &&
          SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&made))))
        regexp = ComRef<IDispatch>(made);
    }
    return regexp.get();
  }

  Engine() = default;
  ~Engine() {
    regexp.reset();
    if (SUCCEEDED(com)) CoUninitialize();
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
};

RegexMatcher::RegexMatcher() : engine_(std::make_unique<Engine>()) {}

RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::create(std::string_view pattern, std::string_view subject,
                          bool case_sensitive, bool multiline, bool global, bool quote_token) {
  if (const LiteralChain* chain = start(pattern, case_sensitive, multiline, global, quote_token)) {
    gbk_subject_.assign(subject);
    return collect(*chain, gbk_subject_);
  }
  return run_engine(subject);
}

bool RegexMatcher::create_borrowed(std::string_view pattern, std::string_view subject,
                                   bool case_sensitive, bool multiline, bool global,
                                   bool quote_token) {
  if (const LiteralChain* chain = start(pattern, case_sensitive, multiline, global, quote_token))
    return collect(*chain, subject);
  return run_engine(subject);
}

void RegexMatcher::clear() {
  has_collection_ = false;
  offsets_.clear();
  group_count_ = 0;
  by_chain_ = false;
  subject_.clear();
  gbk_subject_.clear();
  chain_subject_ = {};
}

bool RegexMatcher::create_owned(std::string_view pattern, std::string subject,
                                bool case_sensitive, bool multiline, bool global,
                                bool quote_token) {
  if (const LiteralChain* chain = start(pattern, case_sensitive, multiline, global, quote_token)) {
    gbk_subject_ = std::move(subject);
    return collect(*chain, gbk_subject_);
  }
  return run_engine(subject);
}

const LiteralChain* RegexMatcher::start(std::string_view pattern, bool case_sensitive,
                                        bool multiline, bool global, bool quote_token) {
  options_ = 0;
  if (!case_sensitive) options_ |= IGNORE_CASE;
  if (multiline) options_ |= MULTILINE;
  global_ = global;

  clear();
  pattern_ = platform::gbk_to_utf16(quote_token ? replace_all(pattern, QUOTE_TOKEN, "\"")
                                                : std::string(pattern));
  has_pattern_ = true;
  const std::optional<LiteralChain>& chain = engine_->chain_for(pattern_, case_sensitive);
  return chain ? &*chain : nullptr;
}

bool RegexMatcher::collect(const LiteralChain& chain, std::string_view subject) {
  chain_subject_ = subject;
  checked_ = 0;
  changed_at_checked_ = false;
  group_count_ = chain.group_count();
  chain.find_all(subject, global_, offsets_);
  by_chain_ = true;
  has_collection_ = true;
  return true;
}

bool RegexMatcher::run_engine(std::string_view gbk_subject) {
  subject_ = platform::gbk_to_utf16(gbk_subject);
  IDispatch* regexp = engine_->object();
  if (!regexp) return false;
  if (!put_property(regexp, L"IgnoreCase", bool_variant(options_ & IGNORE_CASE)) ||
      !put_property(regexp, L"Multiline", bool_variant(options_ & MULTILINE)) ||
      !put_property(regexp, L"Global", bool_variant(global_)))
    return false;
  {
    VARIANT pattern;
    VariantInit(&pattern);
    V_VT(&pattern) = VT_BSTR;
    V_BSTR(&pattern) = to_bstr(pattern_);
    const bool written = put_property(regexp, L"Pattern", pattern);
    VariantClear(&pattern);
    if (!written) return false;
  }

  // An invalid pattern shows here, as a failed Execute.
  ComRef<IDispatch> collection;
  {
    VARIANT subject;
    VariantInit(&subject);
    V_VT(&subject) = VT_BSTR;
    V_BSTR(&subject) = to_bstr(subject_);
    Variant result;
    const HRESULT hr = invoke(regexp, dispid_of(regexp, L"Execute"), DISPATCH_METHOD,
                              {subject}, &result.v);
    VariantClear(&subject);
    if (FAILED(hr) || V_VT(&result.v) != VT_DISPATCH || !V_DISPATCH(&result.v)) return false;
    collection = ComRef<IDispatch>(V_DISPATCH(&result.v));
    VariantInit(&result.v);
  }

  MatchMembers members;
  members.count = dispid_of(collection.get(), L"Count");
  members.item = dispid_of(collection.get(), L"Item");
  long matches = 0;
  if (!get_long(collection.get(), members.count, matches) || matches < 0) return false;

  std::vector<std::size_t> offsets;
  const std::u16string_view subject(subject_);
  for (long n = 0; n < matches; ++n) {
    ComRef<IDispatch> match;
    if (!get_object(collection.get(), members.item, {int_variant(n)}, match)) return false;
    ComRef<IDispatch> groups;
    if (n == 0) {
      members.first_index = dispid_of(match.get(), L"FirstIndex");
      members.length = dispid_of(match.get(), L"Length");
      members.submatches = dispid_of(match.get(), L"SubMatches");
    }
    long first = 0;
    long length = 0;
    if (!get_long(match.get(), members.first_index, first) ||
        !get_long(match.get(), members.length, length) ||
        !get_object(match.get(), members.submatches, {}, groups))
      return false;
    if (n == 0) {
      members.sub_count = dispid_of(groups.get(), L"Count");
      members.sub_item = dispid_of(groups.get(), L"Item");
      long group_count = 0;
      if (!get_long(groups.get(), members.sub_count, group_count) || group_count < 0)
        return false;
      group_count_ = static_cast<std::size_t>(group_count);
    }
    const std::size_t start = static_cast<std::size_t>(first);
    const std::size_t end = start + static_cast<std::size_t>(length);
    if (first < 0 || length < 0 || end > subject.size()) return false;
    offsets.push_back(start);
    offsets.push_back(end);

    for (std::size_t g = 0; g < group_count_; ++g) {
      Variant value;
      if (FAILED(invoke(groups.get(), members.sub_item, DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                        {int_variant(static_cast<long>(g))}, &value.v)))
        return false;
      // A group that took no part in the match is Empty; one that matched nothing is "".
      if (V_VT(&value.v) != VT_BSTR) {
        offsets.push_back(UNSET);
        offsets.push_back(UNSET);
        continue;
      }
      const std::u16string text = from_bstr(V_BSTR(&value.v));
      const std::size_t at = subject.find(text, start);
      if (at == std::u16string_view::npos) return false;
      offsets.push_back(at);
      offsets.push_back(at + text.size());
    }
  }
  offsets_ = std::move(offsets);
  has_collection_ = true;
  return true;
}

std::string RegexMatcher::pattern() const {
  if (!has_pattern_) return {};
  return platform::utf16_to_gbk(pattern_);
}

int RegexMatcher::count() const {
  if (!has_collection_) return 0;
  return static_cast<int>(offsets_.size() / (2 * (group_count_ + 1)));
}

int RegexMatcher::submatch_count() const {
  return count() > 0 ? static_cast<int>(group_count_) : 0;
}

std::string RegexMatcher::text_of(std::size_t match, std::size_t group, long* position) const {
  const std::size_t at = match * 2 * (group_count_ + 1) + 2 * group;
  const std::size_t start = offsets_[at];
  const std::size_t end = offsets_[at + 1];
  if (start == UNSET || end == UNSET || end < start) {
    if (position) *position = -1;
    return {};
  }
  if (by_chain_) {
    // Byte offsets already; the text as the engine would give it back: where everything
    // before it comes back unchanged, the subject's own bytes, and the GBK form of what
    // precedes it is as long as it is.
    const std::string_view all(chain_subject_);
    if (position)
      *position = static_cast<long>(unchanged_through(start)
                                        ? start
                                        : round_trip_gbk(all.substr(0, start)).size());
    if (unchanged_through(end)) return std::string(all.substr(start, end - start));
    return round_trip_gbk(all.substr(start, end - start));
  }
  // The exact byte offset: the GBK form of everything before the text. (Searching the
  // GBK subject for the value from the UTF-16 index would find an earlier copy of it
  // whenever double-byte text precedes the match.)
  if (position)
    *position = static_cast<long>(
        platform::utf16_to_gbk(std::u16string_view(subject_).substr(0, start)).size());
  return platform::utf16_to_gbk(std::u16string_view(subject_).substr(start, end - start));
}

std::string RegexMatcher::match_value(int n, long* position) const {
  if (n < 1 || n > count()) {
    if (position) *position = -1;
    return {};
  }
  return text_of(static_cast<std::size_t>(n - 1), 0, position);
}

std::string RegexMatcher::submatch(int n, int g, long* position) const {
  if (n < 1 || n > count() || g < 1 || static_cast<std::size_t>(g) > group_count_) {
    if (position) *position = -1;
    return {};
  }
  return text_of(static_cast<std::size_t>(n - 1), static_cast<std::size_t>(g), position);
}

std::optional<std::string_view> RegexMatcher::submatch_bytes(int n, int g) const {
  if (n < 1 || n > count() || g < 1 || static_cast<std::size_t>(g) > group_count_)
    return std::nullopt;
  return bytes_of(static_cast<std::size_t>(n - 1), static_cast<std::size_t>(g));
}

std::optional<std::string_view> RegexMatcher::match_bytes(int n) const {
  if (n < 1 || n > count()) return std::nullopt;
  return bytes_of(static_cast<std::size_t>(n - 1), 0);
}

std::optional<std::string_view> RegexMatcher::bytes_of(std::size_t match, std::size_t group) const {
  if (!by_chain_) return std::nullopt;
  const std::size_t at = match * 2 * (group_count_ + 1) + 2 * group;
  const std::size_t start = offsets_[at];
  const std::size_t end = offsets_[at + 1];
  if (start == UNSET || end == UNSET || end < start) return std::nullopt;
  const std::string_view text = chain_subject_.substr(start, end - start);
  if (!unchanged_through(end) && unchanged_prefix(text) != text.size()) return std::nullopt;
  return text;
}

bool RegexMatcher::unchanged_through(std::size_t pos) const {
  // Checked once, on the first text asked for, up to the first character that changes:
  // one pass over the subject costs less than one per text. Matches and groups begin
  // and end where characters do, so a text before that character is the subject's own.
  if (pos > checked_ && !changed_at_checked_) {
    const std::size_t unchanged = unchanged_prefix(chain_subject_.substr(checked_));
    changed_at_checked_ = unchanged < chain_subject_.size() - checked_;
    checked_ += unchanged;
  }
  return pos <= checked_;
}

std::string RegexMatcher::replace(std::string_view replacement) const {
  if (!has_collection_) return {};
  if (by_chain_) {
    // Replacing works on the UTF-16 form; the engine finds the same matches there.
    RegexMatcher engine;
    engine.pattern_ = pattern_;
    engine.has_pattern_ = true;
    engine.options_ = options_;
    engine.global_ = global_;
    if (!engine.run_engine(chain_subject_)) return {};
    return engine.replace(replacement);
  }
  const std::u16string with = platform::gbk_to_utf16(replacement);
  const std::u16string_view subject(subject_);
  const std::size_t stride = 2 * (group_count_ + 1);

  std::u16string out;
  out.reserve(subject.size());
  std::size_t copied = 0;
  for (std::size_t m = 0; m * stride < offsets_.size(); ++m) {
    const std::size_t* groups = offsets_.data() + m * stride;
    const std::size_t start = groups[0];
    const std::size_t end = groups[1];
    if (start < copied || end < start) continue;  // cannot happen without \K tricks
    out.append(subject.substr(copied, start - copied));

    auto append_group = [&](std::size_t g) {
      if (groups[2 * g] != UNSET && groups[2 * g + 1] != UNSET)
        out.append(subject.substr(groups[2 * g], groups[2 * g + 1] - groups[2 * g]));
    };
    auto is_digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    for (std::size_t i = 0; i < with.size();) {
      const char16_t c = with[i];
      if (c != u'$' || i + 1 == with.size()) {
        out.push_back(c);
        ++i;
        continue;
      }
      const char16_t d = with[i + 1];
      if (d == u'$') {
        out.push_back(u'$');
        i += 2;
      } else if (d == u'&') {
        append_group(0);
        i += 2;
      } else if (d == u'`') {
        out.append(subject.substr(0, start));
        i += 2;
      } else if (d == u'\'') {
        out.append(subject.substr(end));
        i += 2;
      } else if (is_digit(d)) {
        // Two digits when they name an existing group, else one digit when that does
        // ($10 with one group is group 1 and a "0"), else a literal "$".
        const std::size_t one = static_cast<std::size_t>(d - u'0');
        if (i + 2 < with.size() && is_digit(with[i + 2])) {
          const std::size_t two = one * 10 + static_cast<std::size_t>(with[i + 2] - u'0');
          if (two >= 1 && two <= group_count_) {
            append_group(two);
            i += 3;
            continue;
          }
        }
        if (one >= 1 && one <= group_count_) {
          append_group(one);
          i += 2;
        } else {
          out.push_back(u'$');
          ++i;
        }
      } else {
        out.push_back(u'$');
        ++i;
      }
    }
    copied = end;
  }
  out.append(subject.substr(copied));
  return platform::utf16_to_gbk(out);
}

}  // namespace corvane

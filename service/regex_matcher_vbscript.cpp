// The regular-expression engine on Windows: the system's "VBScript.RegExp" automation
// object, reached through IDispatch. Patterns of literal texts joined by lazy gaps never
// come here (RegexMatcher matches them on the GBK bytes, as everywhere else); every
// other pattern goes to the object, over the subject converted to UTF-16 with code page
// 936.
//
// The object reports where each match starts and how long it is, and the text of each
// group, but not where a group starts. A group's offset is therefore the first place at
// or after the match's start where its text stands: the same text, and for every group
// that is not preceded by an equal text inside the same match, the same place.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "service/regex_engine.h"

namespace corvane {

namespace {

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

class VbscriptEngine final : public RegexEngine {
 public:
  VbscriptEngine() = default;
  ~VbscriptEngine() override {
    regexp_.reset();
    if (SUCCEEDED(com_)) CoUninitialize();
  }
  VbscriptEngine(const VbscriptEngine&) = delete;
  VbscriptEngine& operator=(const VbscriptEngine&) = delete;

  bool run(const std::u16string& pattern_text, std::u16string_view subject_text,
           bool case_sensitive, bool multiline, bool global, std::size_t& group_count,
           std::vector<std::size_t>& offsets) override {
    IDispatch* regexp = object();
    if (!regexp) return false;
    if (!put_property(regexp, L"IgnoreCase", bool_variant(!case_sensitive)) ||
        !put_property(regexp, L"Multiline", bool_variant(multiline)) ||
        !put_property(regexp, L"Global", bool_variant(global)))
      return false;
    {
      VARIANT pattern;
      VariantInit(&pattern);
      V_VT(&pattern) = VT_BSTR;
      V_BSTR(&pattern) = to_bstr(pattern_text);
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
      V_BSTR(&subject) = to_bstr(subject_text);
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

    const std::u16string_view subject = subject_text;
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
        long groups_in_match = 0;
        if (!get_long(groups.get(), members.sub_count, groups_in_match) || groups_in_match < 0)
          return false;
        group_count = static_cast<std::size_t>(groups_in_match);
      }
      const std::size_t start = static_cast<std::size_t>(first);
      const std::size_t end = start + static_cast<std::size_t>(length);
      if (first < 0 || length < 0 || end > subject.size()) return false;
      offsets.push_back(start);
      offsets.push_back(end);

      for (std::size_t g = 0; g < group_count; ++g) {
        Variant value;
        if (FAILED(invoke(groups.get(), members.sub_item,
                          DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                          {int_variant(static_cast<long>(g))}, &value.v)))
          return false;
        // A group that took no part in the match is Empty; one that matched nothing is "".
        if (V_VT(&value.v) != VT_BSTR) {
          offsets.push_back(REGEX_UNSET);
          offsets.push_back(REGEX_UNSET);
          continue;
        }
        const std::u16string text = from_bstr(V_BSTR(&value.v));
        const std::size_t at = subject.find(text, start);
        if (at == std::u16string_view::npos) return false;
        offsets.push_back(at);
        offsets.push_back(at + text.size());
      }
    }
    return true;
  }

 private:
  // The regexp object, made on first need and kept for the matcher's later creates
  // (each writes every property again); nullptr when the system has none.
  IDispatch* object() {
    if (!regexp_ && !regexp_tried_) {
      regexp_tried_ = true;
      CLSID clsid;
      IDispatch* made = nullptr;
      if (SUCCEEDED(CLSIDFromProgID(L"VBScript.RegExp", &clsid)) &&
          SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&made))))
        regexp_ = ComRef<IDispatch>(made);
    }
    return regexp_.get();
  }

  // COM for the thread that made the matcher, for as long as the matcher lives. A
  // thread already in the multi-threaded apartment keeps it (RPC_E_CHANGED_MODE): the
  // object works there too, and that initialisation is not ours to undo.
  HRESULT com_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ComRef<IDispatch> regexp_;
  bool regexp_tried_ = false;
};

}  // namespace

std::unique_ptr<RegexEngine> make_regex_engine() { return std::make_unique<VbscriptEngine>(); }

}  // namespace corvane

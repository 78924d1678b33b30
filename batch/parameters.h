// Typed parameters: one named setting of a command or a settings group.
//
// A parameter holds a value of one kind (Boolean, colour, float, integer, string),
// a range and a default where its kind has them, and knows three forms of itself:
//   - its registry value, named like the parameter, under a key the caller opened
//     (REG_DWORD for Boolean, colour, integer and float - the float's bit pattern -,
//     REG_SZ without terminator for strings);
//   - its preset text line: a tab, the name, " : ", the value (the colour writes
//     "Red r Green g Blue b"), ended with std::endl;
//   - the value text of such a line, parsed back by ParseText.
//
// Callers reach values only through the typed getters and setters. A getter or
// setter of another kind does nothing (a getter leaves its out-argument alone), so a
// mismatched call is harmless.
//
// Results of the value operations: 0 success, -1 failure (bad text, registry value
// missing or unwritable), -2 colour out of range (the default has been taken).
//
// Boolean and colour values carry a persist flag: while it is clear the value is
// not written to the registry, so a temporary value never replaces the user's choice.
//
// Parameters are owned by the CParameterList they are added to; Clone gives a new
// object owned by the caller. Not thread-safe: one thread uses a parameter at a time.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/afx/cstring.h"
#include "platform/base/wintypes.h"

class CGenericParameter {
 public:
  // Flags word on construction; kPresetFlag marks parameters that presets write and
  // reset. Lists only test whether the word is non-zero.
  static constexpr uint32_t kInitialFlags = 3;
  static constexpr uint32_t kPresetFlag = 2;

  // Kind numbers; only the colour equality looks at them.
  static constexpr uint32_t kPlainKind = 1;
  static constexpr uint32_t kColorKind = 2;

  CGenericParameter();
  virtual ~CGenericParameter() = default;
  CGenericParameter& operator=(const CGenericParameter&) = delete;  // no slicing copies

  void SetName(const std::string& name) { name_ = name; }
  const std::string& GetName() const { return name_; }

  // true ORs in kPresetFlag; false clears the whole word (the parameter then stays
  // out of preset files and preset resets).
  void SetPresetFlag(bool on);
  uint32_t GetFlags() const { return flags_; }

  DWORD GetRegistryType() const { return registryType_; }
  uint32_t GetKind() const { return kind_; }

  // One preset line on the stream.
  virtual void WriteText(std::ostream& out) const;
  // The value text of a preset line (a trailing CR or LF is ignored). Null reads as
  // an empty text.
  virtual int ParseText(const char* text);
  // The value named like the parameter in the open key.
  virtual int ReadRegistry(HKEY key);
  virtual int WriteRegistry(HKEY key) const;

  virtual void SetString(const CString& text);
  virtual void SetColor(COLORREF color, bool persist);
  virtual void SetBool(bool value, bool persist);
  virtual void SetFloat(float value);
  virtual void SetInt(int value);

  virtual void GetString(CString& out) const;
  virtual void GetColor(COLORREF& out) const;
  virtual void GetBool(bool& out) const;
  virtual void GetFloat(float& out) const;
  virtual void GetInt(int& out) const;

  virtual std::unique_ptr<CGenericParameter> Clone() const;
  // Copies the value (and for the numeric kinds the range and default) into a
  // target of the same kind; a target of another kind is left alone.
  virtual void AssignTo(CGenericParameter& target) const;

  // Assignment of a value of the parameter's own kind; other kinds ignore it.
  virtual CGenericParameter& operator=(COLORREF color);
  virtual CGenericParameter& operator=(bool value);
  virtual CGenericParameter& operator=(float value);
  virtual CGenericParameter& operator=(int value);

  virtual bool IsEqual(const CGenericParameter& other) const;
  virtual void ResetToDefault();

 protected:
  CGenericParameter(const CGenericParameter&) = default;
  CGenericParameter(const char* kindName, DWORD registryType, uint32_t kind);

 private:
  std::string name_;
  uint32_t flags_ = kInitialFlags;
  DWORD registryType_ = 0;  // REG_NONE: the base writes nothing
  uint32_t kind_ = kPlainKind;
};

class CBooleanParameter : public CGenericParameter {
 public:
  CBooleanParameter();
  using CGenericParameter::operator=;

  void SetDefault(bool value) { default_ = value; }

  void WriteText(std::ostream& out) const override;
  int ParseText(const char* text) override;
  int ReadRegistry(HKEY key) override;
  int WriteRegistry(HKEY key) const override;
  void SetBool(bool value, bool persist) override;
  void SetInt(int value) override;
  void GetBool(bool& out) const override;
  void GetInt(int& out) const override;
  std::unique_ptr<CGenericParameter> Clone() const override;
  void AssignTo(CGenericParameter& target) const override;
  CGenericParameter& operator=(bool value) override;
  CGenericParameter& operator=(int value) override;
  bool IsEqual(const CGenericParameter& other) const override;
  void ResetToDefault() override;

 private:
  bool value_ = false;
  bool default_ = false;
  bool persist_ = true;
};

// Value, range and default, shared by the colour, float and integer kinds. The
// range and default setters only store the numbers; the value is set separately.
// Copies, assignments (value, range and default into a target of the same kind),
// equality (values equal) and resets work alike for the three.
template <typename Derived, typename T>
class CRangedParameter : public CGenericParameter {
 public:
  using CGenericParameter::operator=;

  void SetRange(T minimum, T maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
  }
  void SetDefault(T value) { default_ = value; }
  T GetMinimum() const { return minimum_; }
  T GetMaximum() const { return maximum_; }

  std::unique_ptr<CGenericParameter> Clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
  void AssignTo(CGenericParameter& target) const override {
    if (auto* same = dynamic_cast<CRangedParameter*>(&target)) {
      same->value_ = value_;
      same->minimum_ = minimum_;
      same->maximum_ = maximum_;
      same->default_ = default_;
    }
  }
  bool IsEqual(const CGenericParameter& other) const override {
    const auto* same = dynamic_cast<const CRangedParameter*>(&other);
    return same != nullptr && other.GetKind() == GetKind() && same->value_ == value_;
  }
  void ResetToDefault() override { value_ = default_; }

 protected:
  CRangedParameter(const char* kindName, DWORD registryType, uint32_t kind)
      : CGenericParameter(kindName, registryType, kind) {}

  T value_{};
  T minimum_{};
  T maximum_{};
  T default_{};
};

class CColorParameter : public CRangedParameter<CColorParameter, COLORREF> {
 public:
  CColorParameter();
  using CGenericParameter::operator=;

  void WriteText(std::ostream& out) const override;
  int ParseText(const char* text) override;
  int ReadRegistry(HKEY key) override;
  int WriteRegistry(HKEY key) const override;
  void SetColor(COLORREF color, bool persist) override;
  void GetColor(COLORREF& out) const override;
  CGenericParameter& operator=(COLORREF color) override;

 private:
  // Out of range (compared unsigned) takes the default and answers -2.
  int CheckRange();

  // AssignTo leaves the target's flag alone: it belongs to whoever set that value.
  bool persist_ = true;
};

class CFloatParameter : public CRangedParameter<CFloatParameter, float> {
 public:
  CFloatParameter();
  using CGenericParameter::operator=;

  void WriteText(std::ostream& out) const override;
  int ParseText(const char* text) override;
  int ReadRegistry(HKEY key) override;
  int WriteRegistry(HKEY key) const override;
  void SetFloat(float value) override;
  void GetFloat(float& out) const override;
  CGenericParameter& operator=(float value) override;
};

// The range is only declared: neither the setter, the text nor the registry load
// checks a value against it.
class CIntegerParameter : public CRangedParameter<CIntegerParameter, int> {
 public:
  CIntegerParameter();
  using CGenericParameter::operator=;

  void WriteText(std::ostream& out) const override;
  int ParseText(const char* text) override;
  int ReadRegistry(HKEY key) override;
  int WriteRegistry(HKEY key) const override;
  void SetInt(int value) override;
  void GetInt(int& out) const override;
  CGenericParameter& operator=(int value) override;
};

class CStringParameter : public CGenericParameter {
 public:
  CStringParameter();
  using CGenericParameter::operator=;

  void WriteText(std::ostream& out) const override;
  int ParseText(const char* text) override;
  int ReadRegistry(HKEY key) override;
  int WriteRegistry(HKEY key) const override;
  void SetString(const CString& text) override;
  void GetString(CString& out) const override;
  std::unique_ptr<CGenericParameter> Clone() const override;
  void AssignTo(CGenericParameter& target) const override;
  bool IsEqual(const CGenericParameter& other) const override;
  void ResetToDefault() override;

 private:
  CString value_;
};

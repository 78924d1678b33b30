// CObject and run-time classes: every class-library object can say what class it is,
// whether it is a kind of another class, and (with DYNCREATE) be made from its class.
//
//   class CShape : public CObject { DECLARE_DYNAMIC(CShape) ... };
//   class CBox : public CShape { DECLARE_DYNCREATE(CBox) ... };
//   IMPLEMENT_DYNAMIC(CShape, CObject)        // in one source file each
//   IMPLEMENT_DYNCREATE(CBox, CShape)
//
//   p->IsKindOf(RUNTIME_CLASS(CShape));
//   CObject* made = RUNTIME_CLASS(CBox)->CreateObject();
//
// The run-time class records are constant data, so they are ready before any static
// constructor runs. A DYNCREATE class needs a default constructor (it may be protected).
#pragma once

#include "platform/base/wintypes.h"

class CObject;

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF: not serialisable
  CObject* (*m_pfnCreateObject)();  // null unless DYNCREATE
  const CRuntimeClass* m_pBaseClass;

  // A new object of the class; null when the class cannot be made dynamically.
  CObject* CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass* baseClass) const;
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* runtimeClass) const;

  static const CRuntimeClass classCObject;

 protected:
  CObject() = default;

 private:
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};

#define RUNTIME_CLASS(class_name) (const_cast<CRuntimeClass*>(&class_name::class##class_name))

#define DECLARE_DYNAMIC(class_name)                  \
 public:                                             \
  static const CRuntimeClass class##class_name;      \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define GK_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, create)                                \
  const CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), \
                                                      0xFFFF, create, RUNTIME_CLASS(base_class_name)};  \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  GK_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)       \
  CObject* class_name::CreateObject() { return new class_name; } \
  GK_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, class_name::CreateObject)

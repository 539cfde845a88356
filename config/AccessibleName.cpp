/*
 * Gives a window's control a name of the program's choosing for screen readers, and leaves the
 * other answers to the system's standard accessible object. AnswerWithName takes the parameters of
 * an accessibility request, wraps the standard object in a NamedAccessible and turns that into the
 * message result. From then on COM reference counts decide how long the wrapper lives, and the
 * wrapper holds the standard object for as long. The name is kept as a pointer and copied only
 * when asked for, so its text has to outlive the wrapper.
 */
#include "config/AccessibleName.h"

#include <oleacc.h>

#include <memory>

namespace {

// What a screen reader asks a control for, the system's own answers but for
// the name.
// COM objects end through Release, never through a base's destructor, which
// COM interfaces do not have.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
// Takes over the caller's reference to the standard object: the constructor adds none, and the
// last Release gives it back.
class NamedAccessible final : public IAccessible {
 public:
  // byText: the control's own text, while it shows one, names it.
  NamedAccessible(IAccessible* standard, HWND control, const wchar_t* name, bool byText)
      : standard_(standard), control_(control), name_(name), byText_(byText) {}
  // A copy would release the same standard object a second time.
  NamedAccessible(const NamedAccessible&) = delete;
  NamedAccessible& operator=(const NamedAccessible&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    // These three must lead to this object: passed on, they would hand out the standard object and
    // with it the system's name. Any other interface comes from the standard object, which counts
    // that reference itself.
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IDispatch)) ||
        IsEqualIID(iid, __uuidof(IAccessible))) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    // The window behind it and the children's list, as the system answers.
    return standard_->QueryInterface(iid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is taken into a local, so the return value does not touch the object after it is
    // gone. The unique_ptr adopts this and destroys it at the end of the block.
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) {
      standard_->Release();
      const std::unique_ptr<NamedAccessible> last(this);
    }
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return standard_->GetTypeInfoCount(count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override {
    return standard_->GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT* wrong) override {
    return standard_->Invoke(id, iid, locale, flags, parameters, result, exception, wrong);
  }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!name) return E_POINTER;
    // The fixed name belongs to the control as a whole; its children keep their own names. With
    // byText the text is looked at on each request, so a control whose text is emptied goes back
    // to the fixed name.
    const bool self = child.vt == VT_I4 && child.lVal == CHILDID_SELF;
    if (!self || (byText_ && GetWindowTextLengthW(control_) > 0)) return standard_->get_accName(child, name);
    *name = SysAllocString(name_);
    // SysAllocString gives a fresh copy that the caller frees, and null when memory runs out.
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return standard_->get_accParent(parent); }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override { return standard_->get_accChildCount(count); }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return standard_->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return standard_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return standard_->get_accRole(child, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override { return standard_->get_accHelp(child, help); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return standard_->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override { return standard_->get_accFocus(child); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return standard_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override { return standard_->accSelect(flags, child); }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override {
    return standard_->accHitTest(left, top, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override { return standard_->accDoDefaultAction(child); }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override { return standard_->put_accName(child, name); }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  // Private, with default_delete as the one friend, so that outside code cannot destroy an object
  // that others still hold references to.
  ~NamedAccessible() = default;
  friend struct std::default_delete<NamedAccessible>;

  IAccessible* standard_;  // held: released with the last reference
  HWND control_;
  const wchar_t* name_;  // the layout's, which outlives every window
  bool byText_;
  // Starts at one for the creator, whose matching Release is in AnswerWithName.
  LONG references_ = 1;
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace

// Returns 0 when there is no name, when another part of the window is asked for, or when the
// system gives no standard object; otherwise what LresultFromObject returns, which may be a
// failure code.
LRESULT AnswerWithName(HWND control, WPARAM wParam, LPARAM lParam, const wchar_t* name, bool byText) {
  // Object ids are negative 32-bit numbers, and in a 64-bit lParam the upper half may or may not
  // repeat the sign. Comparing the low 32 bits matches both forms.
  if (!name || static_cast<LONG>(lParam) != static_cast<LONG>(OBJID_CLIENT)) return 0;
  IAccessible* standard = nullptr;
  if (FAILED(CreateStdAccessibleObject(control, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&standard))) ||
      !standard) {
    return 0;
  }
  auto answer = std::make_unique<NamedAccessible>(standard, control, name, byText);
  const LRESULT result = LresultFromObject(__uuidof(IAccessible), wParam, answer.get());
  // The unique_ptr must let go first, as its own end would delete the object whatever its count.
  // If LresultFromObject took no reference, this Release is the last and frees both objects.
  answer.release()->Release();  // the result holds its own reference
  return result;
}

// The in-process server's entry points but registration: DllMain,
// DllGetClassObject, DllCanUnloadNow and the class factory.
#include "plugins/wic/module.h"

#include <new>

#include "plugins/wic/decoder.h"
#include "plugins/wic/ids.h"

namespace {

HMODULE g_hModule = nullptr;
LONG g_nObjects = 0;  // live objects plus LockServer locks

class CTCLASSFACTORY final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // One static factory: its references are the module's locks.
  ULONG STDMETHODCALLTYPE AddRef() override {
    CtWicAddObject();
    return 2;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    CtWicReleaseObject();
    return 1;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (pOuter != nullptr) return CLASS_E_NOAGGREGATION;
    return CreateCtDecoder(riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL bLock) override {
    if (bLock) {
      CtWicAddObject();
    } else {
      CtWicReleaseObject();
    }
    return S_OK;
  }
};

CTCLASSFACTORY g_factory;

}  // namespace

HMODULE CtWicModule() { return g_hModule; }
void CtWicAddObject() { InterlockedIncrement(&g_nObjects); }
void CtWicReleaseObject() { InterlockedDecrement(&g_nObjects); }

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  // Thread notifications stay on: the statically linked runtime frees a
  // thread's own data on them.
  if (dwReason == DLL_PROCESS_ATTACH) g_hModule = hInstance;
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_CtWicDecoder) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return g_nObjects == 0 ? S_OK : S_FALSE; }

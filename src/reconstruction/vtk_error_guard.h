#pragma once
// The geometry library reports a failing filter through its output window and
// carries on with an empty result; it throws nothing. A guard watches the
// filters it is given and, when one of them reported an error, Check() throws
// it as a std::runtime_error so the command's usual catch reports it.
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

class vtkCallbackCommand;
class vtkObject;

class VtkErrorGuard {
 public:
  VtkErrorGuard();
  ~VtkErrorGuard();
  VtkErrorGuard(const VtkErrorGuard&) = delete;
  VtkErrorGuard& operator=(const VtkErrorGuard&) = delete;

  // Watches the object's ErrorEvent until the guard ends (the guard holds
  // a reference, so its observer can always be removed).
  void Watch(vtkObject* object);
  // Throws the first error text seen since the last Check.
  void Check();

 private:
  static void OnError(vtkObject*, unsigned long, void* client, void* call_data);
  vtkSmartPointer<vtkCallbackCommand> callback_;
  std::vector<std::pair<vtkSmartPointer<vtkObject>, unsigned long>> watched_;
  std::string error_;
};

/*
 * Turns ErrorEvent reports from the objects it watches into exceptions. One callback command,
 * whose client data points back at the guard, is added as an observer to each watched object. The
 * callback stores the first error text, Check() throws it, and the destructor removes every
 * observer that was added.
 */
#include "reconstruction/vtk_error_guard.h"

#include <stdexcept>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkObject.h>

VtkErrorGuard::VtkErrorGuard() : callback_(vtkSmartPointer<vtkCallbackCommand>::New()) {
  callback_->SetClientData(this);
  callback_->SetCallback(&VtkErrorGuard::OnError);
}

VtkErrorGuard::~VtkErrorGuard() {
  for (auto& w : watched_) w.first->RemoveObserver(w.second);
}

void VtkErrorGuard::Watch(vtkObject* object) {
  if (!object) return;
  // Holding the object keeps the observer's removal safe in the destructor.
  watched_.emplace_back(object, object->AddObserver(vtkCommand::ErrorEvent, callback_));
}

void VtkErrorGuard::Check() {
  if (error_.empty()) return;
  std::string text;
  // Swapping empties the stored text before the throw, so an error after this Check is recorded
  // again.
  text.swap(error_);
  throw std::runtime_error(text);
}

void VtkErrorGuard::OnError(vtkObject*, unsigned long, void* client, void* call_data) {
  auto* self = static_cast<VtkErrorGuard*>(client);
  // Only the first error is kept; later ones are dropped until Check empties the text.
  if (!self->error_.empty()) return;
  self->error_ = call_data ? static_cast<const char*>(call_data) : "geometry library error";
}

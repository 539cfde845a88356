/*
 * Records failure texts in a bounded queue: the 101st drops the first.
 */
#include "manager/Problems.h"

namespace Manager {

void ProblemRecord::WindowsFailure(const std::wstring& text) {
  texts_.push_back(text);
  if (texts_.size() > Most) texts_.pop_front();
}

}  // namespace Manager

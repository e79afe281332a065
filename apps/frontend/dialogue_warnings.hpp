#pragma once
// kestrovan's warnings: each right after the answer that causes it, so that
// the user can start again, and at each length question a reminder (a line of
// its own on standard error; the question text is the dialogue's) that the
// answer is in metres. The composition is compared with the project's default
// network, the one kestrovan's users are pointed to.

#include "prep/dialogue.hpp"
#include "apps/frontend/warnings.hpp"

namespace austenite {

class DialogueWarnings final : public DialogueObserver {
 public:
  explicit DialogueWarnings(Warnings& warnings);
  void asked(Question question) override;
  void answered(Question question, const DialogueAnswers& answers, const FreeFormReader::Extent& extent) override;

 private:
  Warnings& warnings_;
  std::shared_ptr<const Network> network_;
};

}  // namespace austenite

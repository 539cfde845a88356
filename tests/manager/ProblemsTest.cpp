/*
 * Reports five problems more than the record holds through a hook that has it as sink: problems 0
 * to 4 drop out, the rest stay oldest first.
 */
#include <gtest/gtest.h>

#include <string>

#include "manager/Problems.h"

TEST(ProblemRecordTest, KeepsTheNewestInOrder) {
  Manager::ProblemRecord record;
  FailureHook hook;
  hook.SetSink(&record);
  for (std::size_t i = 0; i < Manager::ProblemRecord::Most + 5; ++i) hook.Report(L"problem " + std::to_wstring(i));
  ASSERT_EQ(record.Texts().size(), Manager::ProblemRecord::Most);
  EXPECT_EQ(record.Texts().front(), L"problem 5");
  EXPECT_EQ(record.Texts().back(), L"problem " + std::to_wstring(Manager::ProblemRecord::Most + 4));
}

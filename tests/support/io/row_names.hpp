#pragma once

// Tables of cases name their rows: every row type has a `name` member (letters, digits and
// underscores), which becomes the name of the row's test and what a failure prints for the row.
//
//     INSTANTIATE_TEST_SUITE_P(Extraction, ExtractsOneTag, testing::ValuesIn(kExtractCases),
//                              testing_support::rowName);
//
// A failure prints the row through PrintTo, which GoogleTest finds beside the row type: a test
// file brings it there with `using testing_support::PrintTo;` in the namespace of its rows.

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>

namespace adif2trovak::testing_support {

template <typename Row>
concept NamedRow = requires(const Row& row) {
    std::string_view(row.name);
};

/// Names each row of a parameterised suite by its `name`.
struct RowName {
    template <NamedRow Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return std::string(info.param.name);
    }
};
inline constexpr RowName rowName{};

/// Prints a row as its name in failure messages.
template <NamedRow Row> void PrintTo(const Row& row, std::ostream* out) {
    *out << std::string_view(row.name);
}

} // namespace adif2trovak::testing_support

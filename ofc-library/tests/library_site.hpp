// A library folder in a temporary place, with the router's state around it.
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixture.hpp"
#include "ofc_library/router.hpp"
#include "temp_folder.hpp"

namespace ofc_library_test {

class LibrarySite : public ::testing::Test {
 protected:
  // Members are initialised in this order: folder is built from tmp, and site from folder and
  // active. Moving one above what it uses would read an object not built yet.
  TempFolder tmp;
  std::filesystem::path folder = tmp / "Corvane";
  std::string active = "Library";
  ofc_library::api::Site site{folder, active, 4};

  void build(const nlohmann::json& entries) { ofc_library_fixture::build_folder(folder, entries); }
  void library(const nlohmann::json& spec, const std::string& name = "Library.sqlite") {
    build(nlohmann::json::array({{{"name", name}, {"library", spec}}}));
  }

  ofc_library::Result<nlohmann::json> call(std::string_view method, std::string_view url,
                                           std::optional<nlohmann::json> body = std::nullopt) {
    return ofc_library::api::dispatch(site, method, url, body);
  }
  // A failed call is recorded and gives null JSON, so the test can go on without reading a missing
  // value.
  nlohmann::json get(std::string_view url) {
    auto r = call("GET", url);
    EXPECT_TRUE(r) << url << ": " << r.error();
    return r ? *r : nlohmann::json();
  }
  // The mirror of get: an answer where an error is due fails the test and gives an empty string.
  std::string error(std::string_view method, std::string_view url,
                    std::optional<nlohmann::json> body = std::nullopt) {
    auto r = call(method, url, std::move(body));
    EXPECT_FALSE(r) << url << " answered " << (r ? r->dump() : "");
    return r ? std::string() : r.error();
  }
};

}  // namespace ofc_library_test

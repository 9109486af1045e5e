#pragma once
// Believable texts of the trade for the demo board and the live feed: container haulage
// (time, door point, 进/提/落, port, box type, weight class, price), bulk cargo and return
// trips, plus the names and numbers of the members who publish them. Deterministic for a
// given seed.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "region_data.h"

namespace velkor::server {

class TradeText {
public:
    TradeText(const RegionData& regions, uint64_t seed);

    struct Draft {
        int type = 0;           // 0 container/cargo, 1 bulk, 2 return trip
        std::string content;
        std::string startCity;  // the prefecture the notice starts from
    };
    // A notice of a member based in `homeCity` (a prefecture name such as 上海).
    Draft Next(const std::string& homeCity);
    Draft Next(const std::string& homeCity, int type);

    std::string CompanyName(const std::string& city);
    std::string PersonName();
    std::string Landline(const std::string& city);
    std::string Mobile();
    std::string Digits(int count);

    // Uniform in [0, n); the same sequence on every platform for the same seed.
    int Below(int n);
    template <typename T>
    const T& Pick(const std::vector<T>& items) {
        return items[static_cast<size_t>(Below(static_cast<int>(items.size())))];
    }

private:
    std::string Place(const std::string& prefecture);
    std::string Port(const std::string& homeCity);
    std::string Container();
    std::string Bulk(const std::string& homeCity);
    std::string ReturnTrip(const std::string& homeCity);
    std::string NearbyCity(const std::string& homeCity);

    const RegionData& regions_;
    std::mt19937_64 rng_;
};

}  // namespace velkor::server

#pragma once
// The places the service knows: provinces, cities and scenic spots read from the packaged
// XML lists. Rows and fields are read by position, as the client reads them:
//   provinceList: 0 id, 2 name
//   cityList / landscapeList: 1 province id, 2 name, 3 and 4 romanised forms, 5 parent city
// Coordinates and altitude are taken from fields or attributes named lat/latitude,
// lon/lng/longitude and alt/altitude/elevation when a row has them.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Named apart from the client's map places: the service and the client link into one test
// program, where two classes of one name would share their inline members.
struct PlaceRecord {
    std::string name;
    std::string provinceId;
    std::string province;   // province name ("" when the id is not in the province list)
    std::string parentCity; // "" when the row has none
    double lat = 30.0;
    double lon = 114.0;
    bool hasCoordinates = false;
    std::optional<double> altitude;
    bool isSpot = false;
    // Where the place's weather is drawn: its prefecture city's position (its own when it is
    // one, or when the list names no parent); hasRegion false until the directory sets it.
    double regionLat = 30.0;
    double regionLon = 114.0;
    bool hasRegion = false;
};

class PlaceDirectory {
public:
    PlaceDirectory() = default;
    PlaceDirectory(const PlaceDirectory&) = delete; // the name index points into the lists
    PlaceDirectory& operator=(const PlaceDirectory&) = delete;
    // Reads provinceList.xml, cityList.xml, landscapeList.xml and pm25city.xml from the folder. Missing
    // lists are left empty. False when no city could be read.
    bool loadFromFolder(const std::string& dir);

    // An area as the client sends it: a place name ("福州"), or "province-city"
    // ("福建-福州"), where the province part picks among places of the same name.
    // Cities are preferred to scenic spots. nullptr when unknown.
    const PlaceRecord* find(const std::string& area) const;

    // The prefecture-level cities of a province (rows without a parent city, or their own
    // parent), in list order; all of the province's cities when no row qualifies.
    std::vector<const PlaceRecord*> prefecturesOf(const std::string& provinceName) const;

    const std::vector<PlaceRecord>& cities() const { return m_cities; }
    // The cities of pm25city.xml (name in each row's second field) that the city list knows,
    // in that file's order, each once.
    const std::vector<const PlaceRecord*>& airCities() const { return m_airCities; }
    const std::vector<PlaceRecord>& spots() const { return m_spots; }

private:
    void readProvinces(const std::string& path);
    void readPlaces(const std::string& path, bool spots);
    void fillMissingCoordinates();
    void readAirCities(const std::string& path);
    const PlaceRecord* findExact(const std::string& name, const std::string& province) const;

    struct Province {
        std::string id;
        std::string name;
    };
    std::vector<Province> m_provinces;
    std::vector<PlaceRecord> m_cities;
    std::vector<PlaceRecord> m_spots;
    std::vector<const PlaceRecord*> m_airCities;
    // Places by name, cities before spots, each in list order.
    std::unordered_map<std::string, std::vector<const PlaceRecord*>> m_byName;
};

// "福建" and "福建省" name the same province.
bool sameProvince(const std::string& a, const std::string& b);

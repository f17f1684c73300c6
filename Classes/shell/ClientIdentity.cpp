#include "ClientIdentity.h"

AppIdentity clientIdentity() {
    AppIdentity id;
    id.programName = "qingyu";
    id.displayName = "晴屿";
    id.bundleIdentifier = "com.qingyu.weather";
    id.environmentPrefix = "QINGYU";
    // cityList rows: 0 id, 1 province, 2 name, 5 the city a county belongs to, 6 latitude,
    // 7 longitude; provinceList rows: 0 id, 2 name. Province 90 holds the cities abroad.
    id.places.cities = "cityList.xml";
    id.places.cityName = 2;
    id.places.cityProvince = 1;
    id.places.cityParent = 5;
    id.places.cityLatitude = 6;
    id.places.cityLongitude = 7;
    id.places.provinces = "provinceList.xml";
    id.places.provinceId = 0;
    id.places.provinceName = 2;
    id.places.abroadProvince = "90";
    id.places.localitySuffix = "市";
    id.places.country = "中国";
    id.places.countryCode = "CN";
    // The weather's words, which a wrapped line keeps whole.
    id.unbreakableWords = {
        "雷阵雨伴有冰雹", "大暴雨到特大暴雨", "暴雨到大暴雨", "强沙尘暴", "特大暴雨", "大到暴雨", "中到大雨",
        "小到中雨", "小到中雪", "中到大雪", "大到暴雪", "雷阵雨", "雨夹雪", "大暴雨", "沙尘暴", "东北风",
        "东南风", "西北风", "西南风", "多云", "阵雨", "小雨", "中雨", "大雨", "暴雨", "阵雪", "小雪", "中雪",
        "大雪", "暴雪", "冻雨", "浮尘", "扬沙", "雾霾", "冰雹", "北风", "南风", "东风", "西风", "微风", "大风",
    };
    // The characters of the client's pages besides the commonest: weather, the province's
    // places, the pages' own words and Chinese punctuation.
    id.warmUpText = "晴云阴雨雪雾霾雷暴冰雹霜露沙尘台预警湿降阵弱夜昨早晚午旬星零秒偏沿陆城乡村福浙州厦泉漳莆田宁德岩注防范灾害御服项息季博微"
                    "客户端未网页链粗斜字优良轻污染冷暖凉寒旱洪涝紫穿衣冒洗晨练旅游舒围趋势卫钟，。、；：？！“”‘’（）《》【】…—·～％天气链接";
    return id;
}

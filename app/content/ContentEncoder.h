#pragma once
// Records back to JSON, for tools and tests; the view itself only decodes. Keys are written in
// declared order; a null text or list is written as null so that a decode gives the record back.
#include <string>

#include "app/content/Entities.h"

// T is any record of Entities.h. indent < 0 writes one line.
template <class T>
std::string EncodeJson(const T& record, int indent = -1);

#define GLOBE_CONTENT_ENCODE(T) extern template std::string EncodeJson<T>(const T&, int);
GLOBE_CONTENT_ENCODE(Entities::Root)
GLOBE_CONTENT_ENCODE(Entities::Content)
GLOBE_CONTENT_ENCODE(Entities::AllCountryData)
GLOBE_CONTENT_ENCODE(Entities::CountryList)
GLOBE_CONTENT_ENCODE(Entities::AllData)
GLOBE_CONTENT_ENCODE(Entities::Moon)
GLOBE_CONTENT_ENCODE(Entities::Line::Root)
GLOBE_CONTENT_ENCODE(Entities::Line::Content)
GLOBE_CONTENT_ENCODE(Entities::Line::AllData)
GLOBE_CONTENT_ENCODE(Entities::_3D::Root)
GLOBE_CONTENT_ENCODE(Entities::_3D::Content)
#undef GLOBE_CONTENT_ENCODE

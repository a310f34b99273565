# The card database code of src/ as a library of its own, so the content tool,
# its tests and benchmarks build without the rest of the game.
if(NOT TARGET cards_maintenance)
  add_library(cards_maintenance STATIC
    ${PROJECT_SOURCE_DIR}/src/Data/JsonText.cpp
    ${PROJECT_SOURCE_DIR}/src/Data/JsonText.h
    ${PROJECT_SOURCE_DIR}/src/Data/SimpleCardsData.cpp
    ${PROJECT_SOURCE_DIR}/src/Data/SimpleCardsData.h
    ${PROJECT_SOURCE_DIR}/src/Data/SimpleCardsManager.cpp
    ${PROJECT_SOURCE_DIR}/src/Data/SimpleCardsManager.h
    ${PROJECT_SOURCE_DIR}/src/Utils/LevenshteinDistance.cpp
    ${PROJECT_SOURCE_DIR}/src/Utils/LevenshteinDistance.h
    ${PROJECT_SOURCE_DIR}/src/Utils/NearDuplicates.cpp
    ${PROJECT_SOURCE_DIR}/src/Utils/NearDuplicates.h)
  target_include_directories(cards_maintenance PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_link_libraries(cards_maintenance PUBLIC engine_core Qt6::Core csv)
  game_warnings(cards_maintenance)
endif()

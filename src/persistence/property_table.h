// Declared properties: a persistent class lists each of its XML keys once, in a static table,
// and loading, saving and the properties by name (GetProperty/SetProperty) are made from it,
// walking the base class's table first.
//
//   TPropertyRow        one key: how it loads, saves, reads and writes (any may be absent)
//   TPropertyTable      a class's rows and its base's table; lookup by key
//   TPropertyDef<C>     row makers for the usual field kinds, and custom rows
//
// A class with keys of its own overrides Properties():
//
//   const TPropertyTable& TImageWidget::Properties() const {
//     using P = TPropertyDef<TImageWidget>;
//     static const TPropertyTable table(TResourceWidget::Properties(), {
//         P::Int<&TImageWidget::resourceLeft_>("resourceleft", 0).SaveAlways(),
//         P::Enum<&TImageWidget::drawMode_>("drawmode", kDrawModeChoices, dmCopyRect)
//             .Set<&TImageWidget::SetDrawMode>(),
//     });
//     return table;
//   }
//
// A field inside a member is named by its path: P::Int<&TBlinkWidget::playback_,
// &TPlayback::startDelay>("startdelaytime", 0). Setters, getters and AfterLoad take member
// functions or captureless lambdas ([](C& self, T value) {...}).
//
// `TResourceWidget::Properties()` is a qualified call: it names the base's table, whatever the
// object is. A row of a derived class replaces a base row of the same key for GetProperty and
// SetProperty; loading and saving run every row, base rows first. Keys that do something no row
// kind covers (child elements, lists) stay hand-written in LoadProperties/SaveProperties.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/variant.h"
#include "persistence/key_reader.h"
#include "persistence/xml_storage.h"

namespace lumessa {

class TPersistObject;

// One key of a class. The functions receive the object as its TPersistObject base; the row
// makers of TPropertyDef<C> cast it back to C.
struct TPropertyRow {
  using LoadFn = void (*)(const TPropertyRow& row, TPersistObject& object, TKeyReader& keys);
  using SaveFn = void (*)(const TPropertyRow& row, TPersistObject& object,
                          const Ref<IHierStorage>& storage);
  using GetFn = TVariant (*)(const TPropertyRow& row, const TPersistObject& object);
  using SetFn = void (*)(const TPropertyRow& row, TPersistObject& object, const TVariant& value);

  std::string_view key;
  LoadFn load = nullptr;
  SaveFn save = nullptr;
  GetFn get = nullptr;
  SetFn set = nullptr;

  // Data the makers' functions read.
  TVariant fallback;           // the default: loaded when the key is missing, not saved
  std::string_view choices;    // enumerations: "/a/b/c"
  double min = 1, max = 0;     // loaded and written values kept in [min, max] when min <= max
  bool saveAlways = false;     // written even when it equals the default
  void (*adjust)() = nullptr;  // a field row's filter of loaded and written values (Adjust)
  // A custom row's own functions, typed for its class (see TPropertyDef::Custom).
  void (*custom[4])() = {};
};

class TPropertyTable {
 public:
  // Tag of a table whose rows stop reading at their first bad value: that key and the ones after
  // it (in this table) keep their defaults. The base's rows are read on their own.
  struct TStopAtError {};
  static constexpr TStopAtError kStopAtError{};

  // A root table (TPersistObject's own).
  explicit TPropertyTable(std::initializer_list<TPropertyRow> rows);
  // A derived class's table; `base` must outlive it (tables are function-local statics).
  TPropertyTable(const TPropertyTable& base, std::initializer_list<TPropertyRow> rows);
  TPropertyTable(const TPropertyTable& base, TStopAtError,
                 std::initializer_list<TPropertyRow> rows);
  TPropertyTable(const TPropertyTable&) = delete;
  TPropertyTable& operator=(const TPropertyTable&) = delete;

  // Every row's load, base rows first.
  void Load(TPersistObject& object, TKeyReader& keys) const;
  // Every row's save, base rows first.
  void Save(TPersistObject& object, const Ref<IHierStorage>& storage) const;
  // The row GetProperty/SetProperty use for the key: this class's over its bases'; null when no
  // table of the chain has the key.
  const TPropertyRow* Find(std::string_view key) const;

  const std::vector<TPropertyRow>& Rows() const { return rows_; }

 private:
  void BuildIndex();

  const TPropertyTable* base_ = nullptr;
  bool stopAtError_ = false;
  std::vector<TPropertyRow> rows_;
  // Every key of the chain once, sorted, with the row that answers it.
  std::vector<std::pair<std::string_view, const TPropertyRow*>> index_;
};

// ---------------------------------------------------------------------------------------------
// Conversions of property values (SetProperty) and of loaded numbers.

// The value as a number when it converts to one (text too), else `current`.
int VariantToInt(const TVariant& value, int current);
int64_t VariantToInt64(const TVariant& value, int64_t current);
double VariantToReal(const TVariant& value, double current);
bool VariantToBool(const TVariant& value, bool current);
// A colour given as a property value: integers as they are, text in the integer syntax of the
// data files; anything else 0.
uint32_t ColorFromVariant(const TVariant& value);
// Saturates to the int range.
int ClampToInt(int64_t value);

// ---------------------------------------------------------------------------------------------
// Row makers

namespace property_detail {

enum class TFieldKind { Bool, Int, Float, String, Enum, Color };

// A field inside a field: (object.*M).*N...
template <auto... Ms>
struct TMemberPath {};

// What a row maker's member arguments name: the member itself, or the path to a field inside it.
template <auto M>
constexpr auto FieldOf() {
  return M;
}
template <auto M, auto N, auto... Rest>
constexpr auto FieldOf() {
  return TMemberPath<M, N, Rest...>{};
}

template <class M>
struct MemberType;
template <class C, class T>
struct MemberType<T C::*> {
  using type = T;
};
template <auto M>
struct MemberType<TMemberPath<M>> : MemberType<decltype(M)> {};
template <auto M, auto N, auto... Rest>
struct MemberType<TMemberPath<M, N, Rest...>> : MemberType<TMemberPath<N, Rest...>> {};

template <class O, class C, class T>
decltype(auto) Access(O& object, T C::*member) {
  return (object.*member);
}
template <class O, auto M, auto... Rest>
decltype(auto) Access(O& object, TMemberPath<M, Rest...>) {
  if constexpr (sizeof...(Rest) == 0)
    return (object.*M);
  else
    return Access(object.*M, TMemberPath<Rest...>{});
}

template <class T>
T Clamped(const TPropertyRow& row, T value) {
  if (row.min > row.max) return value;
  if (double(value) < row.min) return T(row.min);
  if (double(value) > row.max) return T(row.max);
  return value;
}

}  // namespace property_detail

// A row bound to the field M of class C, with the conversions of its kind. The modifiers return
// the row changed, for chaining.
template <class C, auto M, property_detail::TFieldKind K>
struct TFieldRow : TPropertyRow {
  using T = typename property_detail::MemberType<std::remove_cv_t<decltype(M)>>::type;

  static C& Self(TPersistObject& o) { return static_cast<C&>(o); }
  static const C& Self(const TPersistObject& o) { return static_cast<const C&>(o); }
  static T& Field(C& self) { return property_detail::Access(self, M); }
  static const T& Field(const C& self) { return property_detail::Access(self, M); }

  static T Adjusted(const TPropertyRow& row, T value) {
    return row.adjust ? reinterpret_cast<T (*)(T)>(row.adjust)(value) : value;
  }

  // The value a property write gives the field: converted, `current` when it does not convert.
  static T FromVariant(const TPropertyRow& row, const TVariant& value, const T& current) {
    return Adjusted(row, Convert(row, value, current));
  }
  static T Convert(const TPropertyRow& row, const TVariant& value, const T& current) {
    using property_detail::TFieldKind;
    if constexpr (K == TFieldKind::Bool) {
      return VariantToBool(value, current);
    } else if constexpr (K == TFieldKind::Float) {
      return property_detail::Clamped(row, T(VariantToReal(value, double(current))));
    } else if constexpr (K == TFieldKind::String) {
      return value.ToString();
    } else if constexpr (K == TFieldKind::Color) {
      return T(ColorFromVariant(value));
    } else if constexpr (sizeof(T) > sizeof(int)) {
      return property_detail::Clamped(row, T(VariantToInt64(value, int64_t(current))));
    } else {
      return property_detail::Clamped(row, T(VariantToInt(value, int(current))));
    }
  }

  // The loaded value: converted, the default when the key is missing or does not convert.
  static T Read(const TPropertyRow& row, TKeyReader& keys) {
    return Adjusted(row, ReadKey(row, keys));
  }
  static T ReadKey(const TPropertyRow& row, TKeyReader& keys) {
    using property_detail::TFieldKind;
    if constexpr (K == TFieldKind::Bool) {
      return keys.Bool(row.key, row.fallback.ToBool());
    } else if constexpr (K == TFieldKind::Float) {
      return property_detail::Clamped(row, T(keys.Float(row.key, row.fallback.ToFloat())));
    } else if constexpr (K == TFieldKind::String) {
      return keys.String(row.key, row.fallback.ToString());
    } else if constexpr (K == TFieldKind::Enum) {
      return T(keys.Enum(row.key, row.choices, int(row.fallback.ToInt())));
    } else if constexpr (K == TFieldKind::Color) {
      return T(keys.Color(row.key, uint32_t(row.fallback.ToInt())));
    } else if constexpr (sizeof(T) > sizeof(int)) {
      return property_detail::Clamped(row, T(keys.Int64(row.key, row.fallback.ToInt())));
    } else {
      return property_detail::Clamped(row, T(keys.Int(row.key, int(row.fallback.ToInt()))));
    }
  }

  static void Write(const TPropertyRow& row, const Ref<IHierStorage>& storage, const T& value) {
    using property_detail::TFieldKind;
    if constexpr (K == TFieldKind::Bool) {
      WriteBool(storage, row.key, row.saveAlways || value != row.fallback.ToBool(), value);
    } else if constexpr (K == TFieldKind::Float) {
      WriteFloat(storage, row.key, row.saveAlways || value != row.fallback.ToFloat(), value);
    } else if constexpr (K == TFieldKind::String) {
      WriteString(storage, row.key, row.saveAlways || value != row.fallback.ToString(), value);
    } else if constexpr (K == TFieldKind::Enum) {
      WriteEnum(storage, row.key, row.choices,
                row.saveAlways || int64_t(value) != row.fallback.ToInt(), int(value));
    } else if constexpr (K == TFieldKind::Color) {
      WriteColor(storage, row.key,
                 row.saveAlways || uint32_t(value) != uint32_t(row.fallback.ToInt()),
                 uint32_t(value));
    } else {
      WriteInt(storage, row.key, row.saveAlways || int64_t(value) != row.fallback.ToInt(),
               int64_t(value));
    }
  }

  static TVariant ToVariant(const T& value) {
    if constexpr (K == property_detail::TFieldKind::Color) {
      return TVariant(int64_t(uint32_t(value)));
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      return TVariant(int64_t(value));
    } else {
      return TVariant(value);
    }
  }

  TFieldRow(std::string_view k, TVariant fallbackValue) {
    key = k;
    fallback = std::move(fallbackValue);
    load = [](const TPropertyRow& row, TPersistObject& o, TKeyReader& keys) {
      Field(Self(o)) = Read(row, keys);
    };
    save = [](const TPropertyRow& row, TPersistObject& o, const Ref<IHierStorage>& storage) {
      Write(row, storage, Field(Self(o)));
    };
    get = [](const TPropertyRow&, const TPersistObject& o) { return ToVariant(Field(Self(o))); };
    set = [](const TPropertyRow& row, TPersistObject& o, const TVariant& value) {
      T& field = Field(Self(o));
      field = FromVariant(row, value, field);
    };
  }

  // Loads into the field, then calls C's member function A (e.g. to refresh what the field
  // drives).
  template <auto A>
  TFieldRow AfterLoad() const {
    TFieldRow row = *this;
    row.load = [](const TPropertyRow& r, TPersistObject& o, TKeyReader& keys) {
      C& self = Self(o);
      Field(self) = Read(r, keys);
      std::invoke(A, self);
    };
    return row;
  }
  // Writes through C's setter F (a member function taking the field's type) instead of the
  // field; the value is converted as for the field, with the field's value as the fallback.
  template <auto F>
  TFieldRow Set() const {
    TFieldRow row = *this;
    row.set = [](const TPropertyRow& r, TPersistObject& o, const TVariant& value) {
      C& self = Self(o);
      std::invoke(F, self, FromVariant(r, value, Field(self)));
    };
    return row;
  }
  // Loads through C's setter F as well as writing through it (Set): for setters that keep the
  // field in range or refresh what it drives.
  template <auto F>
  TFieldRow LoadAndSet() const {
    TFieldRow row = Set<F>();
    row.load = [](const TPropertyRow& r, TPersistObject& o, TKeyReader& keys) {
      std::invoke(F, Self(o), Read(r, keys));
    };
    return row;
  }
  // Reads through C's getter G (a const member function) instead of the field.
  template <auto G>
  TFieldRow Get() const {
    TFieldRow row = *this;
    row.get = [](const TPropertyRow&, const TPersistObject& o) {
      return ToVariantOf(std::invoke(G, Self(o)));
    };
    return row;
  }
  // Loaded values and values written to the field pass through F, a function of the field's
  // type to it (e.g. ClampAnchor), after the conversion and Clamp.
  template <auto F>
  TFieldRow Adjust() const {
    TFieldRow row = *this;
    T (*filter)(T) = [](T value) { return T(F(value)); };
    row.adjust = reinterpret_cast<void (*)()>(filter);
    return row;
  }
  // Loaded and written values kept in [lo, hi].
  TFieldRow Clamp(double lo, double hi) const {
    TFieldRow row = *this;
    row.min = lo;
    row.max = hi;
    return row;
  }
  // Saved even when it equals the default.
  TFieldRow SaveAlways() const {
    TFieldRow row = *this;
    row.saveAlways = true;
    return row;
  }
  // Loaded and saved, not a property by name.
  TFieldRow NotProperty() const {
    TFieldRow row = *this;
    row.get = nullptr;
    row.set = nullptr;
    return row;
  }
  // A property by name that reads only.
  TFieldRow ReadOnly() const {
    TFieldRow row = *this;
    row.set = nullptr;
    return row;
  }
  // Saved and a property by name; another row loads it (keys loaded as one).
  TFieldRow NotLoaded() const {
    TFieldRow row = *this;
    row.load = nullptr;
    return row;
  }
  // A property by name that writes only (reading it answers as for an unknown name).
  TFieldRow WriteOnly() const {
    TFieldRow row = *this;
    row.get = nullptr;
    return row;
  }
  // Loaded and a property by name, never saved.
  TFieldRow NotSaved() const {
    TFieldRow row = *this;
    row.save = nullptr;
    return row;
  }

 private:
  template <class V>
  static TVariant ToVariantOf(const V& value) {
    if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
      return TVariant(int64_t(value));
    } else {
      return TVariant(value);
    }
  }
};

// The row makers of class C. C's table function is a member of C, so the makers reach its
// private fields and functions.
template <class C>
struct TPropertyDef {
  using Kind = property_detail::TFieldKind;

  // "yes"/"no".
  template <auto... M>
  static TFieldRow<C, property_detail::FieldOf<M...>(), Kind::Bool> Bool(std::string_view key,
                                                                         bool fallback) {
    return {key, TVariant(fallback)};
  }
  // Integers of the data files' syntax (int, int64_t or an enumeration type's field).
  template <auto... M>
  static TFieldRow<C, property_detail::FieldOf<M...>(), Kind::Int> Int(std::string_view key,
                                                                       int64_t fallback) {
    return {key, TVariant(fallback)};
  }
  template <auto... M>
  static TFieldRow<C, property_detail::FieldOf<M...>(), Kind::Float> Float(std::string_view key,
                                                                           double fallback) {
    return {key, TVariant(fallback)};
  }
  template <auto... M>
  static TFieldRow<C, property_detail::FieldOf<M...>(), Kind::String> String(
      std::string_view key, std::string_view fallback = {}) {
    return {key, TVariant(std::string(fallback))};
  }
  // One word of a "/a/b/c" list, kept as its position.
  template <auto... M>
  static TFieldRow<C, property_detail::FieldOf<M...>(), Kind::Enum> Enum(std::string_view key,
                                                                         std::string_view choices,
                                                                         int fallback) {
    TFieldRow<C, property_detail::FieldOf<M...>(), Kind::Enum> row{key,
                                                                   TVariant(int64_t(fallback))};
    row.choices = choices;
    return row;
  }
  // A 32-bit colour: read in the integer syntax, written as "$AARRGGBB".
  template <auto... M>
  static TFieldRow<C, property_detail::FieldOf<M...>(), Kind::Color> Color(std::string_view key,
                                                                           uint32_t fallback) {
    return {key, TVariant(int64_t(fallback))};
  }

  using LoadFn = void (*)(C& self, TKeyReader& keys);
  using SaveFn = void (*)(C& self, const Ref<IHierStorage>& storage);
  using GetFn = TVariant (*)(const C& self);
  using SetFn = void (*)(C& self, const TVariant& value);

  // A row with functions of its own; any may be null (the row takes no part in that
  // operation). Captureless lambdas convert to these.
  static TPropertyRow Custom(std::string_view key, LoadFn load, SaveFn save, GetFn get, SetFn set) {
    TPropertyRow row;
    row.key = key;
    row.custom[0] = reinterpret_cast<void (*)()>(load);
    row.custom[1] = reinterpret_cast<void (*)()>(save);
    row.custom[2] = reinterpret_cast<void (*)()>(get);
    row.custom[3] = reinterpret_cast<void (*)()>(set);
    if (load)
      row.load = [](const TPropertyRow& r, TPersistObject& o, TKeyReader& keys) {
        reinterpret_cast<LoadFn>(r.custom[0])(static_cast<C&>(o), keys);
      };
    if (save)
      row.save = [](const TPropertyRow& r, TPersistObject& o, const Ref<IHierStorage>& storage) {
        reinterpret_cast<SaveFn>(r.custom[1])(static_cast<C&>(o), storage);
      };
    if (get)
      row.get = [](const TPropertyRow& r, const TPersistObject& o) {
        return reinterpret_cast<GetFn>(r.custom[2])(static_cast<const C&>(o));
      };
    if (set)
      row.set = [](const TPropertyRow& r, TPersistObject& o, const TVariant& value) {
        reinterpret_cast<SetFn>(r.custom[3])(static_cast<C&>(o), value);
      };
    return row;
  }
  // A property by name only (not in the data files).
  static TPropertyRow Property(std::string_view key, GetFn get, SetFn set = nullptr) {
    return Custom(key, nullptr, nullptr, get, set);
  }
};

}  // namespace lumessa

"""list_bindings: classification, filtering and the __all__ it defines."""

import inspect

import pytest

import registration_table


def classify(module, names):
    """Independent classification of module attributes, by Python's own predicates."""
    out = {"functions": [], "classes": [], "attributes": []}
    for name in names:
        obj = getattr(module, name)
        kind = "classes" if inspect.isclass(obj) else "functions" if callable(obj) else "attributes"
        out[kind].append(name)
    return out


def test_signature(vkt):
    assert vkt.list_bindings.__doc__.startswith(
        "list_bindings(pattern: object = None, include_private: bool = False) -> dict"
    )


def test_lists_public_names_in_registration_order(vkt):
    result = vkt.list_bindings()
    assert list(result) == ["functions", "classes", "attributes", "counts"]
    expected_names = [n for n in registration_table.expected_names() if n != "list_bindings"]
    assert result["functions"] + result["classes"] + result["attributes"] == [
        *classify(vkt, expected_names)["functions"],
        *classify(vkt, expected_names)["classes"],
        *classify(vkt, expected_names)["attributes"],
    ]
    assert result["functions"][0] == "biot_savart_velocity"
    assert result["classes"][0] == "BiotSavart"
    assert result["counts"] == {
        key: len(result[key]) for key in ("functions", "classes", "attributes")
    }
    assert list(result["counts"]) == ["functions", "classes", "attributes"]


def test_sets_all_to_functions_then_classes(vkt, monkeypatch):
    monkeypatch.delattr(vkt, "__all__", raising=False)
    result = vkt.list_bindings()
    assert vkt.__all__ == result["functions"] + result["classes"]
    # A filtered call leaves a filtered __all__; a call matching nothing empties it.
    vkt.list_bindings("zzz")
    assert vkt.__all__ == []


@pytest.mark.parametrize("pattern", ["BIOT", "biot", "bIoT"])
def test_pattern_is_case_insensitive(vkt, pattern):
    result = vkt.list_bindings(pattern)
    assert result == vkt.list_bindings("biot")
    assert "BiotSavart" in result["classes"]
    public = [n for n in vars(vkt) if not n.startswith("_") and n != "list_bindings"]
    matched = result["functions"] + result["classes"] + result["attributes"]
    assert sorted(matched) == sorted(n for n in public if "biot" in n.lower())


def test_empty_pattern_is_no_filter_and_unmatched_pattern_is_empty(vkt):
    assert vkt.list_bindings("") == vkt.list_bindings(None) == vkt.list_bindings()
    assert vkt.list_bindings("zzz") == {
        "functions": [],
        "classes": [],
        "attributes": [],
        "counts": {"functions": 0, "classes": 0, "attributes": 0},
    }


def test_non_string_pattern_is_converted_with_str(vkt, monkeypatch):
    monkeypatch.setattr(vkt, "grid3_marker", 1.5, raising=False)
    result = vkt.list_bindings(3)
    assert "grid3_marker" in result["attributes"]
    assert all(
        "3" in name for key in ("functions", "classes", "attributes") for name in result[key]
    )


def test_only_ascii_letters_are_folded(vkt, monkeypatch):
    # "É" is not lowered, so "é" does not match it; ASCII folding still applies around it.
    monkeypatch.setattr(vkt, "Éta_Marker", 0.0, raising=False)
    assert vkt.list_bindings("éta")["attributes"] == []
    assert vkt.list_bindings("ÉTA_M")["attributes"] == ["Éta_Marker"]


def test_private_names_on_request_and_never_itself(vkt, monkeypatch):
    monkeypatch.setattr(vkt, "__all__", [], raising=False)
    result = vkt.list_bindings(include_private=True)
    assert "__doc__" in result["attributes"]
    assert "__all__" in result["attributes"]
    assert "list_bindings" not in result["functions"]
    assert not any(n.startswith("_") for n in vkt.list_bindings()["attributes"])
    assert "list_bindings" not in vkt.list_bindings("list_bindings")["functions"]


def test_inspects_its_own_module_even_when_called_through_another_name(vkt):
    import types

    other = types.ModuleType("other")
    other.list_bindings = vkt.list_bindings
    assert other.list_bindings()["classes"][0] == "BiotSavart"

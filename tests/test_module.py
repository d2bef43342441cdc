"""Import behaviour, registration order and the module docstring."""

import sys

import pytest

import registration_table


def public_names(module) -> list[str]:
    return [name for name in vars(module) if not name.startswith("_")]


def test_docstring_is_set(vkt):
    assert vkt.__doc__ == "VKT Core Bindings (backwards compatibility alias)"


def test_names_follow_registration_order(vkt):
    assert public_names(vkt) == registration_table.expected_names()


@pytest.fixture
def restore_all(vkt):
    """list_bindings sets __all__; put the module back as import left it."""
    yield
    vars(vkt).pop("__all__", None)


def test_list_bindings_classifies_registered_names(vkt, restore_all):
    result = vkt.list_bindings()
    expected = registration_table.expected_classification()
    assert {key: result[key] for key in expected} == expected
    assert result["attributes"] == ["EFFECTIVE_FLUID", "CORE_DOMINATED"]
    for name in ("DensityRegime", "GoldenNLSClosure", "VKTGravity"):
        assert name in result["classes"]
    for name in ("lamb_oseen_velocity", "hill_velocity", "compute_time_dilation_map"):
        assert name in result["functions"]

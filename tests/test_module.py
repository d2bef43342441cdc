"""Import behaviour, registration order and the module docstring."""

import sys

import registration_table


def public_names(module) -> list[str]:
    return [name for name in vars(module) if not name.startswith("_")]


def test_docstring_is_set(vkt):
    assert vkt.__doc__ == "VKT Core Bindings (backwards compatibility alias)"


def test_names_follow_registration_order(vkt):
    assert public_names(vkt) == registration_table.expected_names()

import numpy as np
from numpy.typing import ArrayLike, NDArray

def biot_savart_self_velocity(
    points: ArrayLike, tangents: ArrayLike, circulation: float
) -> NDArray[np.float64]: ...
def projection_directions(tries: int, seed: int) -> NDArray[np.float64]: ...
